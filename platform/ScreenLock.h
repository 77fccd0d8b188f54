#pragma once
// Whether this session's screen is locked, as the login manager says.
//
// Threads: any. The answer comes from what the login manager last said, which the implementation
// follows on its own thread, so a call costs no round trip. Without a login manager (no system bus, no
// session of ours) the screen counts as unlocked; while the login manager is there but has not yet
// answered, as locked, so that nothing is posted to a lock screen by mistake.

namespace mirl::platform {

class ScreenLock {
  public:
    virtual ~ScreenLock() = default;
    virtual bool isLocked() = 0;
};

}  // namespace mirl::platform
