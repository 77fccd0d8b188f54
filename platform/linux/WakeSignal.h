#pragma once
// A descriptor that one thread raises to wake another out of its `poll`: to end it, or to make it
// look again. It is an eventfd; each raise adds one to its count, and it stays readable until the
// count is cleared.
//
// Threads: `raise` from any thread; `fd`, `clear` and `wait` on the woken thread. Nothing blocks but
// `wait`. Without a descriptor (the system refused one, with `errno` set) the object tests false and
// `raise` fails.

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "kit/base/UniqueFd.h"

namespace mirl::platform {

class WakeSignal {
  public:
    WakeSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    explicit operator bool() const { return bool(fd_); }
    /// For the woken thread's `poll`: readable once raised.
    int fd() const { return fd_.get(); }

    /// False when the other thread could not be woken.
    bool raise() const {
        std::uint64_t one = 1;
        return ::write(fd_.get(), &one, sizeof one) == sizeof one;
    }

    /// Takes back every raise so far, so that the next `poll` waits again.
    void clear() const {
        std::uint64_t count = 0;
        [[maybe_unused]] auto read = ::read(fd_.get(), &count, sizeof count);
    }

    /// Waits up to `timeout` for a raise. True when raised, and also when the wait itself fails, so
    /// that a thread that cannot wait ends rather than spins.
    bool wait(std::chrono::milliseconds timeout) const {
        pollfd entry{fd_.get(), POLLIN, 0};
        return ::poll(&entry, 1, int(timeout.count())) != 0;
    }

  private:
    UniqueFd fd_;
};

}  // namespace mirl::platform
