/*
 * Tries the folders of PATH first and a fixed list after them, joined into one list for
 * `findOnSearchPath`.
 */
#include "platform/linux/posix/PathTunnelApp.h"

#include <cstdlib>
#include <string_view>

#include "platform/linux/posix/SearchPath.h"

namespace mirl::platform {
namespace {

constexpr const char* appName = "tailscale";
/// Where its packages put it, whatever PATH says.
constexpr std::string_view usualFolders = "/usr/bin:/usr/sbin:/usr/local/bin";

}  // namespace

bool hasTailscaleApp(const std::string& searchPath) {
    return findOnSearchPath(appName, searchPath).has_value();
}

bool PathTunnelApp::hasTailscaleApp() {
    const char* path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe)
    // `platform::` is needed, as the bare name would find this method. An unset PATH leaves the
    // fixed folders alone, with no stray colon.
    return platform::hasTailscaleApp((path ? std::string(path) + ":" : std::string()) +
                                     std::string(usualFolders));
}

}  // namespace mirl::platform
