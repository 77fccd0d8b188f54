#include "MirlbeamHost/terminal/TerminalLaunch.h"

#include <limits.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace mirl {

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): nothing here sets variables.
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace

TerminalLaunch TerminalLaunch::current() {
    TerminalLaunch launch;
    char path[PATH_MAX];
    if (auto length = ::readlink("/proc/self/exe", path, sizeof path); length > 0 && length < PATH_MAX)
        launch.executable = std::string(path, std::size_t(length));

    passwd entry{};
    passwd* account = nullptr;
    std::vector<char> strings(16'384);
    ::getpwuid_r(::getuid(), &entry, strings.data(), strings.size(), &account);
    // The home that the program's own folders follow, so that a shell starts where they live.
    if (auto home = environment("HOME"); home && home->starts_with('/'))
        launch.home = *home;
    else if (account && account->pw_dir)
        launch.home = account->pw_dir;
    else
        launch.home = "/";
    if (account && account->pw_name) launch.user = account->pw_name;
    if (account && account->pw_shell && *account->pw_shell)
        launch.shell = account->pw_shell;
    else
        launch.shell = ::access("/bin/zsh", X_OK) == 0 ? "/bin/zsh" : "/bin/sh";

    launch.lang = environment("LANG");
    launch.tmpdir = environment("TMPDIR");
    launch.sshAuthSock = environment("SSH_AUTH_SOCK");
    return launch;
}

void terminalChildMain(const std::string& shell) {
    // The session is new and has no terminal yet; a failure shows as a shell without job control.
    (void)::ioctl(0, TIOCSCTTY, 0);
    // A leading dash asks the shell to be a login shell.
    std::string name = "-" + std::filesystem::path(shell).filename().string();
    char* arguments[] = {name.data(), nullptr};
    ::execv(shell.c_str(), arguments);
    ::_exit(127);
}

}  // namespace mirl
