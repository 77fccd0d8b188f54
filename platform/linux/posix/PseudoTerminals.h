#pragma once
// Whether typing into an app's windows can reach a shell: its process, or a helper process that it
// started, holds the master side of a pseudo-terminal. Every terminal emulator does, and so does any
// app with a terminal inside it, whether it runs the terminal itself (an editor's terminal pane) or
// leaves that to a helper process of its own (as apps of several processes do).
//
// Threads: any; a `ShellProbe` may be asked from several at once, and reads the record of the
// machine's processes again on a thread of its own. Both read procfs, nothing else.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kit/base/Clock.h"

namespace mirl::platform {

/// True also when its descriptors cannot be read (another account's process, or one this system's
/// procfs does not show): what cannot be looked into may give a shell.
bool holdsPseudoTerminal(std::int32_t pid);

class ShellProbe {
  public:
    /// How old what is known of an app's helpers may grow. Reading which process started which looks
    /// at every process of the machine (a millisecond or so for a few hundred), and an app's helpers
    /// may be many: too long for the way of every key. So the record of the processes is read again,
    /// once it is older, on a thread of the probe's own while the old one still answers, and the
    /// helpers' verdict is kept this long for each app. The app's own descriptors are looked at
    /// afresh every time.
    static constexpr Duration treeLifetime = 250ms;

    ShellProbe();
    ~ShellProbe();
    ShellProbe(const ShellProbe&) = delete;
    ShellProbe& operator=(const ShellProbe&) = delete;

    /// Whether the app of process `pid` gives a shell. A process that it started and that shows
    /// windows of its own (`isAppOfItsOwn`: a terminal that a file manager opened) is an app by
    /// itself, judged by its own windows, and neither it nor what it started counts for this one;
    /// `isAppOfItsOwn` is asked only about the way to a process that holds a master side.
    bool givesShell(std::int32_t pid, const std::function<bool(std::int32_t)>& isAppOfItsOwn);

  private:
    using Tree = std::unordered_map<std::int32_t, std::vector<std::int32_t>>;
    /// The children of every process: read here the first time, after that as the record last read.
    std::shared_ptr<const Tree> tree();
    static std::shared_ptr<const Tree> readTree();
    /// On the probe's own thread: reads the record again whenever it is asked to.
    void refresh(const std::stop_token& stop);

    /// Whether a helper of the app holds a master side, looked at now.
    bool helpersHold(std::int32_t pid, const std::function<bool(std::int32_t)>& isAppOfItsOwn);

    std::mutex mutex_;
    struct Verdict {
        TimePoint at;
        bool hold = false;
    };
    /// Of each app asked about lately.
    std::unordered_map<std::int32_t, Verdict> helpers_;
    std::condition_variable_any wanted_;
    bool isWanted_ = false;
    std::shared_ptr<const Tree> tree_;
    TimePoint readAt_{};
    /// Last, so that it stops before the rest goes.
    std::jthread reader_;
};

}  // namespace mirl::platform
