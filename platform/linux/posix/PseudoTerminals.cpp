#include "platform/linux/posix/PseudoTerminals.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace mirl::platform {
namespace {

/// What a descriptor of the master side links to: the multiplexer, under either of its names.
bool isMaster(const std::filesystem::path& target) {
    return target == "/dev/ptmx" || target == "/dev/pts/ptmx";
}

}  // namespace

bool holdsPseudoTerminal(std::int32_t pid) {
    if (pid <= 0) return false;
    std::error_code error;
    std::filesystem::directory_iterator descriptors("/proc/" + std::to_string(pid) + "/fd", error);
    // Another account's process (a terminal started with sudo) cannot be looked into: it may.
    if (error) return true;
    for (const auto& descriptor : descriptors) {
        // A descriptor closed meanwhile reads as no link, which is not a master.
        auto target = std::filesystem::read_symlink(descriptor.path(), error);
        if (!error && isMaster(target)) return true;
    }
    return false;
}

}  // namespace mirl::platform
