#pragma once
// What a terminal's shell is started with: this program's own file, the account it runs for, and the
// few variables of the program's own environment that a shell keeps.

#include <optional>
#include <string>

namespace mirl {

struct TerminalLaunch {
    /// This program's file, which starts in its terminal-child mode and becomes the shell; nothing
    /// when the system cannot tell it.
    std::optional<std::string> executable;
    std::string home;
    std::string user;
    /// The account's login shell; "/bin/zsh", or "/bin/sh" where that is missing, when it has none.
    std::string shell;
    std::optional<std::string> lang;
    std::optional<std::string> tmpdir;
    std::optional<std::string> sshAuthSock;

    /// The running program's own. Reads the account database and the environment.
    static TerminalLaunch current();
};

/// The command line that makes this program the first process of a terminal.
inline constexpr const char* terminalChildOption = "--terminal-child";

/// The terminal-child mode: makes the terminal on descriptor 0 the controlling one and replaces this
/// process by `shell` as a login shell, with the same pid. Never returns: status 127 when the shell
/// cannot be started.
[[noreturn]] void terminalChildMain(const std::string& shell);

}  // namespace mirl
