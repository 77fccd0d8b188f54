#pragma once
// What the person sees happen when nobody uses this computer, put together from the three places that
// decide it:
//
// - The X server's own timers: its screen saver and display power management. Alone they blank and
//   sleep the display but never lock it.
// - The running desktop's settings. Its screen saver and power manager run their own timers and mostly
//   switch the X server's off, so each value that the desktop keeps replaces the X server's, and only
//   the desktop's screen saver locks (after its delay, when its lock is on).
// - The login manager's idle action. When it is "lock", the session is locked after that idle time
//   whatever the desktop does. When that comes before the desktop's own lock, it shows as the lock's
//   delay after the screen saver or display sleep; when the display would not yet have blanked (or
//   never does), as a screen saver that starts then and locks at once, which is what appears.
//
// Threads: any; nothing here does input or output.

#include <optional>

#include "platform/IdleLocking.h"
#include "platform/linux/IdleLockParts.h"

namespace mirl::platform {

/// `loginLockSeconds`: the login manager's idle lock; absent when its idle action is not to lock.
IdleLockSettings combineIdleLock(ServerIdleTimes server, const DesktopIdleLock& desktop,
                                 std::optional<int> loginLockSeconds);

}  // namespace mirl::platform
