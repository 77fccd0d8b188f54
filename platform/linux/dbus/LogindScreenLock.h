#pragma once
// Whether this session's screen is locked: the login manager's `LockedHint` of our session, which the
// screen locker sets. A thread of its own reads it once and then follows the session's property
// changes, and its Lock and Unlock signals, so that `isLocked` is one atomic read.
//
// Our session is XDG_SESSION_ID's, else the one of our process, else the manager's "auto" session.
// The Lock and Unlock signals only make the hint be read again: the manager sends them to ask
// whatever locker listens, and many sessions have none, so a Lock signal is no lock.
//
// Threads: `isLocked` from any. From construction until the login manager first answers, the screen
// counts as locked; without a system bus, login manager or session of ours it counts as unlocked as
// soon as that is known, and the thread looks again every few seconds. Calls wait at most a second.
// The destructor stops and joins the thread. `watch`'s reports are posted from that thread.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/ScreenLock.h"
#include "platform/linux/WakeSignal.h"

namespace mirl::platform {

class LogindScreenLock final : public ScreenLock {
  public:
    LogindScreenLock();
    ~LogindScreenLock() override;
    LogindScreenLock(const LogindScreenLock&) = delete;
    LogindScreenLock& operator=(const LogindScreenLock&) = delete;

    bool isLocked() override { return locked_; }
    bool hasLocked() override { return hinted_; }
    /// On a connection of its own: the watcher's belongs to its thread.
    bool lockNow() override;
    void watch(Queue& queue, std::function<void(bool locked, bool isFirst)> onChange) override;

  private:
    void run();
    /// On the thread: what the screen counts as now, and whether the locker said it is locked.
    void set(bool locked, bool hinted);

    std::atomic<bool> locked_{true};
    /// The hint as last read; false while it is not known.
    std::atomic<bool> hinted_{false};
    std::mutex watchMutex_;
    /// Guarded by `watchMutex_`: the last state set, once there is one, and who hears of changes.
    std::optional<bool> known_;
    Queue* watchQueue_ = nullptr;
    std::function<void(bool, bool)> onChange_;
    /// Written once to stop the thread.
    WakeSignal stop_;
    std::thread thread_;
};

}  // namespace mirl::platform
