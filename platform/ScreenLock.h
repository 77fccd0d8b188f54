#pragma once
// Whether this session's screen is locked, as the login manager says, and a way to lock it at once.
//
// Threads: any. The answer comes from what the login manager last said, which the implementation
// follows on its own thread, so a call costs no round trip. Without a login manager (no system bus, no
// session of ours) the screen counts as unlocked; while the login manager is there but has not yet
// answered, as locked, so that nothing is posted to a lock screen by mistake. `lockNow` waits for the
// login manager to take the request, at most a second, not for the screen locker.
//
// `watch` tells of each lock and unlock as they happen: once the state is first known, it reports it
// with `isFirst`, which is no unlock even when it is "unlocked"; after that, every change.

#include <functional>

#include "kit/base/Queue.h"

namespace mirl::platform {

class ScreenLock {
  public:
    virtual ~ScreenLock() = default;
    virtual bool isLocked() = 0;
    /// True only while the screen locker has said that the screen is locked. Unlike `isLocked`, a
    /// login manager not heard yet or not answering is no lock, and neither is a request to lock, nor
    /// the login manager's signal that passes such a request on to whatever locker listens.
    virtual bool hasLocked() = 0;
    /// Asks for this session's screen to be locked now; false when there is no login manager to ask
    /// or it refused. `isLocked` and `hasLocked` follow once the screen locker has locked, which a
    /// session without one never does.
    virtual bool lockNow() = 0;
    /// Reports to `queue`, which must outlive this object; once, from any thread.
    virtual void watch(Queue& queue, std::function<void(bool locked, bool isFirst)> onChange) = 0;
};

}  // namespace mirl::platform
