#pragma once
// Whether typing into an app's windows can reach a shell: its process, or a helper process that it
// started, holds the master side of a pseudo-terminal. Every terminal emulator does, and so does any
// app with a terminal inside it, whether it runs the terminal itself (an editor's terminal pane) or
// leaves that to a helper process of its own (as apps of several processes do).
//
// Threads: any; a `ShellProbe` may be asked from several at once. Both read procfs, nothing else.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kit/base/Clock.h"

namespace mirl::platform {

/// True also when its descriptors cannot be read (another account's process, or one this system's
/// procfs does not show): what cannot be looked into may give a shell.
bool holdsPseudoTerminal(std::int32_t pid);

class ShellProbe {
  public:
    /// How long the record of which process started which is reused. Reading it looks at every
    /// process of the machine (a millisecond or so for a few hundred); the descriptors of the app and
    /// its helpers are looked at afresh every time.
    static constexpr Duration treeLifetime = 250ms;

    /// Whether the app of process `pid` gives a shell. A process that it started and that shows
    /// windows of its own (`isAppOfItsOwn`: a terminal that a file manager opened) is an app by
    /// itself, judged by its own windows, and neither it nor what it started counts for this one;
    /// `isAppOfItsOwn` is asked only about the way to a process that holds a master side.
    bool givesShell(std::int32_t pid, const std::function<bool(std::int32_t)>& isAppOfItsOwn);

  private:
    using Tree = std::unordered_map<std::int32_t, std::vector<std::int32_t>>;
    /// The children of every process, read again once `treeLifetime` has passed.
    std::shared_ptr<const Tree> tree();

    std::mutex mutex_;
    std::shared_ptr<const Tree> tree_;
    TimePoint readAt_{};
};

}  // namespace mirl::platform
