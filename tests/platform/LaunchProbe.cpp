// Started as an app by the tests: writes what it inherited to the file named by its argument, one
// fact a line, and renames it to that name once complete.
//
//   fd N            an open descriptor
//   blocked N       a blocked signal
//   ignored N       an ignored signal
//   env NAME=VALUE  a variable

#include <dirent.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string done = argv[1];
    std::string partial = done + ".partial";
    // Gathered first, so that the report's own file is not among the descriptors.
    std::ostringstream out;
    if (DIR* folder = opendir("/proc/self/fd")) {
        int own = dirfd(folder);
        while (dirent* item = readdir(folder)) {
            if (item->d_name[0] == '.') continue;
            int number = std::stoi(item->d_name);
            // The listing's own descriptor was not inherited.
            if (number != own) out << "fd " << number << '\n';
        }
        closedir(folder);
    }
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&mask, signal) == 1) out << "blocked " << signal << '\n';
        struct sigaction action{};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            out << "ignored " << signal << '\n';
    }
    for (char** variable = environ; *variable; ++variable) out << "env " << *variable << '\n';
    std::ofstream(partial) << out.str();
    return std::rename(partial.c_str(), done.c_str()) == 0 ? 0 : 1;
}
