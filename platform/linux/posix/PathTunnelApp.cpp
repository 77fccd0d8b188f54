#include "platform/linux/posix/PathTunnelApp.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ranges>
#include <string_view>

namespace mirl::platform {
namespace {

constexpr const char* appName = "tailscale";
/// Where its packages put it, whatever PATH says.
constexpr std::string_view usualFolders = "/usr/bin:/usr/sbin:/usr/local/bin";

bool isExecutableIn(std::string_view folder) {
    // An empty entry of PATH is the current folder, which is not where an installed app lives.
    if (folder.empty()) return false;
    std::filesystem::path file = std::filesystem::path(folder) / appName;
    std::error_code error;
    return std::filesystem::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

bool hasTailscaleApp(const std::string& searchPath) {
    for (auto folder : searchPath | std::views::split(':'))
        if (isExecutableIn(std::string_view(folder.begin(), folder.end()))) return true;
    return false;
}

bool PathTunnelApp::hasTailscaleApp() {
    const char* path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe)
    return platform::hasTailscaleApp((path ? std::string(path) + ":" : std::string()) +
                                     std::string(usualFolders));
}

}  // namespace mirl::platform
