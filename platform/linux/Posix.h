#pragma once
// Small helpers for the system calls that the services below make.

#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

namespace mirl::platform {

/// The one owner of a file descriptor; closes it when destroyed.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    /// Hands the descriptor over, for a close whose result counts.
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

/// The system's text for an `errno` value.
inline std::string errorText(int code) {
    char buffer[256];
    // The GNU form returns the text, which may or may not be in the buffer.
    return strerror_r(code, buffer, sizeof buffer);
}

}  // namespace mirl::platform
