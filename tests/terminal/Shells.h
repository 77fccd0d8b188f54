#pragma once
// Real shells on real pseudo-terminals for the tests: a launch whose home is a fresh folder, and the
// small facts about processes that the tests look at in /proc.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MirlbeamHost/terminal/TerminalLaunch.h"
#include "kit/base/Bytes.h"
#include "tests/fakes/TempFolder.h"

namespace mirl::test {

/// This test program starts as the terminal's first process, as the real program does.
inline TerminalLaunch launchIn(const std::filesystem::path& home, std::string shell = "/bin/sh") {
    TerminalLaunch launch = TerminalLaunch::current();
    launch.home = home.string();
    launch.shell = std::move(shell);
    return launch;
}

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

/// The NUL-separated entries of /proc/<pid>/environ or cmdline.
inline std::vector<std::string> procList(int pid, const char* name) {
    std::vector<std::string> out;
    std::string all = fileText("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream in(all);
    for (std::string item; std::getline(in, item, '\0');) out.push_back(item);
    return out;
}

inline std::string processName(int pid) {
    std::string name = fileText("/proc/" + std::to_string(pid) + "/comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

inline std::set<int> openDescriptors(int pid) {
    std::set<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        fds.insert(std::stoi(entry.path().filename().string()));
    return fds;
}

/// The device number of the process's controlling terminal; 0 for none.
inline long controllingTerminal(int pid) {
    std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string state;
    long parent = 0, group = 0, session = 0, terminal = 0;
    rest >> state >> parent >> group >> session >> terminal;
    return terminal;
}

/// This process's children that have exited and were never collected.
inline int zombieChildren() {
    int count = 0;
    std::string self = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string stat = fileText(entry.path() / "stat");
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::stringstream rest(stat.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        if (state == "Z" && parent == self) ++count;
    }
    return count;
}

inline bool contains(ByteView haystack, std::string_view needle) {
    return asText(haystack).find(needle) != std::string_view::npos;
}

}  // namespace mirl::test
