#pragma once
// A program that a test started: exactly the environment it was given, no descriptor of ours but the
// one it was meant to get, standard input from /dev/null and everything it prints in a log file.
//
// Each runs in a process group of its own, led by it, so that ending it also ends what it started
// (an xterm's shell, a launcher's children). It is ended by that id and never by a name.
//
// A pipe hands a program a descriptor to say that it is ready on, as a server prints its display
// or a bus its address; `readLine` waits for that line.
//
// Threads: a `Process` is used by the thread that made it. Failing to start it throws
// `std::runtime_error`: a test cannot go on without the programs it asked for.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Clock.h"

namespace mirl::desktop {

using Argv = std::vector<std::string>;
using Environment = std::map<std::string, std::string>;

struct ExitStatus {
    int code = 0;    ///< What it passed to exit, or 128 + the signal that ended it.
    int signal = 0;  ///< The signal that ended it; 0 when it exited.

    bool succeeded() const { return signal == 0 && code == 0; }
    /// "exit 3" or "signal 9", for failure messages.
    std::string text() const;
};

class Process {
  public:
    /// Starts `argv` (its first word looked up in PATH unless it holds a slash) in `directory`,
    /// appending its output to `log`. A descriptor in `passed` reaches it as descriptor 3.
    Process(const Argv& argv, const Environment& environment, std::filesystem::path log,
            const std::filesystem::path& directory, std::optional<int> passed = std::nullopt);
    /// Ends it as `stop` does when it still runs.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    /// The program's name without its folder, for logs and messages.
    const std::string& name() const { return name_; }
    const std::filesystem::path& log() const { return log_; }
    /// What it printed so far.
    std::string output() const;

    /// Whether it has not ended yet (an ended one is reaped here).
    bool running();
    /// Waits at most `timeout` for it to end; nothing while it still runs.
    std::optional<ExitStatus> wait(Duration timeout);
    /// Sends `signal` to its process group.
    void signal(int signal);
    /// SIGTERM to its group, SIGKILL after `grace`; returns how it ended. Anything left in its group
    /// is killed too.
    ExitStatus stop(Duration grace = 2s);

  private:
    bool reap(int options);

    pid_t pid_ = -1;
    int pidfd_ = -1;
    std::string name_;
    std::filesystem::path log_;
    std::optional<ExitStatus> status_;
};

/// Runs a short command to its end, killing it after `timeout`. Its output lands in `log`.
ExitStatus runToEnd(const Argv& argv, const Environment& environment, const std::filesystem::path& log,
                    const std::filesystem::path& directory, Duration timeout = 10s);

/// The last lines of a log, for an exception's message.
std::string tail(const std::string& text, std::size_t lines = 30);

/// A pipe whose ends close with it; both close-on-exec, so only what is handed over on purpose
/// (a `Process`'s `passed` descriptor) reaches a child. Throws when there is none.
struct Pipe {
    int read = -1, write = -1;
    Pipe();
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void closeRead();
    void closeWrite();
};

/// The first line `service` writes to the pipe, as a program prints its address or display. Closes
/// the pipe's writing end first; throws, naming `what`, when the line does not come within `timeout`.
std::string readLine(Pipe& pipe, Process& service, const std::string& what, Duration timeout);

}  // namespace mirl::desktop
