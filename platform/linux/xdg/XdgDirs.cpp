/*
 * Reads the base-directory variables afresh and takes only values that start with a slash; a
 * missing, empty or relative one counts as unset.
 */
#include "platform/linux/xdg/XdgDirs.h"

#include <cstdlib>

#include "kit/base/Storage.h"

namespace mirl::platform::xdg {
namespace {

std::optional<std::filesystem::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): nothing here sets variables.
    // An empty value fails here too, as its first character is the terminating null.
    if (!value || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace

std::filesystem::path home() {
    return homeFolder();
}

std::filesystem::path configHome() {
    if (auto fromEnvironment = absoluteVariable("XDG_CONFIG_HOME")) return *fromEnvironment;
    return home() / ".config";
}

std::optional<std::filesystem::path> runtimeDir() {
    return absoluteVariable("XDG_RUNTIME_DIR");
}

}  // namespace mirl::platform::xdg
