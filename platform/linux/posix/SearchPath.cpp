/*
 * Splits a list at its colons and tries the folders in order, so the earliest match wins.
 */
#include "platform/linux/posix/SearchPath.h"

#include <unistd.h>

#include <ranges>
#include <system_error>

namespace mirl::platform {

std::optional<std::filesystem::path> findOnSearchPath(std::string_view name, std::string_view searchPath) {
    for (auto entry : searchPath | std::views::split(':')) {
        std::string_view folder(entry.begin(), entry.end());
        // The current folder is not where an installed program lives.
        if (folder.empty()) continue;
        auto file = std::filesystem::path(folder) / name;
        std::error_code error;
        // Both tests are needed: a folder can pass `X_OK` too. An unreadable entry counts as no
        // match.
        if (std::filesystem::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0) return file;
    }
    return std::nullopt;
}

}  // namespace mirl::platform
