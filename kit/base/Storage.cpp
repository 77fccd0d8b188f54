#include "kit/base/Storage.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "kit/base/UniqueFd.h"

namespace mirl {
namespace {

/// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC, the epoch of the stored dates.
constexpr double referenceEpochSeconds = 978'307'200;

/// Writes all of `bytes` to `fd`, retrying short and interrupted writes.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

constexpr std::size_t accountBufferBytes = 16384;

std::filesystem::path xdgFolder(const char* variable, const char* fallback) {
    const char* set = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe): nothing sets variables.
    if (set && *set == '/') return std::filesystem::path(set) / "Mirlbeam";
    return homeFolder() / fallback / "Mirlbeam";
}

}  // namespace

std::filesystem::path homeFolder() {
    const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe): nothing sets variables.
    if (home && *home == '/') return home;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(accountBufferBytes);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

ReferenceTime ReferenceTime::now() {
    auto unix = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return {unix - referenceEpochSeconds};
}

std::filesystem::path applicationSupportFolder() {
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path cachesFolder() {
    return xdgFolder("XDG_CACHE_HOME", ".cache");
}

std::string describeError(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);  // The GNU form: the text may not be in `buffer`.
}

std::expected<void, std::string> makePrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return {};
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected("can't make the folder " + folder.string() + ": " + describeError(errno));
    return {};
}

std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& file,
                                                     std::string_view bytes, mode_t mode) {
    auto temporary = file;
    temporary += ".new";
    ::unlink(temporary.c_str());
    UniqueFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out) return std::unexpected("can't write " + temporary.string() + ": " + describeError(errno));
    // The mode is given after the bytes are in, so that the file is never readable half-written.
    if (!writeAll(out.get(), bytes) || ::fchmod(out.get(), mode) != 0 || ::fsync(out.get()) != 0 ||
        ::close(out.release()) != 0) {
        int failure = errno;
        ::unlink(temporary.c_str());
        return std::unexpected("can't write " + temporary.string() + ": " + describeError(failure));
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        int failure = errno;
        ::unlink(temporary.c_str());
        return std::unexpected("can't replace " + file.string() + ": " + describeError(failure));
    }
    // The rename itself survives a crash only once the folder is flushed too.
    UniqueFd folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
    return {};
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}

std::string newUuid() {
    unsigned char b[16];
    for (std::size_t got = 0; got < sizeof b;) {
        ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::abort();  // The kernel's generator does not fail once it is seeded.
        got += std::size_t(n);
    }
    b[6] = std::uint8_t((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = std::uint8_t((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[b[i] >> 4]);
        out.push_back(digits[b[i] & 15]);
    }
    return out;
}

}  // namespace mirl
