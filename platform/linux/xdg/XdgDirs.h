#pragma once
// Where the XDG base-directory rules put a user's files. Read from the environment on every call.

#include <filesystem>
#include <optional>

namespace mirl::platform::xdg {

/// `$HOME`, else the password database's entry for this user.
std::filesystem::path home();
/// `$XDG_CONFIG_HOME` when it is an absolute path, else `~/.config`; the rules ignore a relative one.
std::filesystem::path configHome();
/// `$XDG_RUNTIME_DIR` when it is an absolute path; nothing otherwise.
std::optional<std::filesystem::path> runtimeDir();

}  // namespace mirl::platform::xdg
