#pragma once
// One login shell that a paired device opened: a pseudo-terminal, the shell on its far side, the
// newest output in a sliding window, the typed bytes on their way in, and the hang-up that ends it.
//
// Threads: everything, the callbacks included, runs on the queue handed in (the server's); no lock.
// Failure: `start` returns the system's error and leaves nothing open. A failed read ends reading
// (the window keeps what was read; input and resizes are then ignored); the session ends, with
// `onExit`, once its process has exited. The session logs nothing: its service does.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "MirlbeamHost/terminal/OutputWindow.h"
#include "MirlbeamHost/terminal/TerminalLaunch.h"
#include "kit/base/Bytes.h"
#include "kit/base/Queue.h"
#include "kit/base/UniqueFd.h"

namespace mirl {

class TerminalSession {
  public:
    static constexpr std::size_t readSize = 65'536;
    /// Reads per readiness report, so that a shell that never stops printing leaves the queue to
    /// others soon: a terminal gives at most a few kilobytes a read.
    static constexpr int readsPerEvent = 8;
    static constexpr std::size_t writePiece = 1'024;
    /// A full terminal is written to again after this, rather than waited for.
    static constexpr Duration writeRetry = 10ms;
    /// A shell that ignores the hang-up is killed after this.
    static constexpr Duration killDelay = 3s;
    /// How long a session that goes waits for its killed shell to exit.
    static constexpr Duration reapPatience = 1s;

    TerminalSession(std::uint32_t id, std::string owner, Queue& queue, TerminalLaunch launch);
    /// Kills a shell that still runs, with its process group, and collects it: when the program ends,
    /// the queue that would have run the kill after a hang-up goes with it. Blocks for at most
    /// `reapPatience`.
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    /// Opens the terminal at this size and starts the shell on it. Called once; set the callbacks
    /// after it returned.
    std::expected<void, std::error_code> start(std::uint16_t columns, std::uint16_t rows);

    /// A copy of at most `max` bytes of the window from `from` on.
    Bytes read(std::uint64_t from, std::size_t max) const { return output_.read(from, max); }
    const OutputWindow& output() const { return output_; }
    /// The name of the process in the terminal's foreground, or "shell".
    std::string title() const;
    /// Writes `pendingInput`; callers append to it first.
    void writePending();
    /// Callers clamp the size first. Ignored once reading has ended.
    void resize(std::uint16_t columns, std::uint16_t rows);
    /// Hangs the terminal up: the foreground job and the shell are told, the shell is killed after
    /// `killDelay` when it is still there, and reading ends.
    void close();

    /// The shell's process id; 0 before the start and after the exit.
    int pid() const { return pid_; }
    /// The output is still read: the terminal was neither hung up nor closed by its far side.
    bool isReading() const { return static_cast<bool>(source_); }
    /// Blocks until the process has exited or `until` has passed; true when it has exited (it is then
    /// still to be collected). For the program's end only: any thread, with the queue stopped.
    bool waitForExit(TimePoint until) const;

    const std::uint32_t id;
    const std::string owner;
    /// Bytes typed on the device and not yet written.
    Bytes pendingInput;
    /// After a read that delivered bytes.
    std::function<void()> onOutput;
    /// Once, when the process has exited.
    std::function<void()> onExit;

  private:
    void readAvailable();
    void processExited();
    void endReading();

    Queue& queue_;
    TerminalLaunch launch_;
    int pid_ = 0;
    // The descriptors outlive their watches, which are declared after them.
    UniqueFd master_;
    UniqueFd exitFd_;
    std::unique_ptr<ReadWatch> source_;
    std::unique_ptr<ReadWatch> exitSource_;
    OutputWindow output_;
    Bytes chunk_;
    bool writeRetrying_ = false;
    Lifetime lifetime_;
};

}  // namespace mirl
