#include "platform/linux/xdg/XdgDirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace mirl::platform::xdg {
namespace {

constexpr std::size_t passwdBufferBytes = 16384;

std::optional<std::filesystem::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): nothing here sets variables.
    if (!value || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace

std::filesystem::path home() {
    if (auto fromEnvironment = absoluteVariable("HOME")) return *fromEnvironment;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(passwdBufferBytes);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::filesystem::path configHome() {
    if (auto fromEnvironment = absoluteVariable("XDG_CONFIG_HOME")) return *fromEnvironment;
    return home() / ".config";
}

std::optional<std::filesystem::path> runtimeDir() {
    return absoluteVariable("XDG_RUNTIME_DIR");
}

}  // namespace mirl::platform::xdg
