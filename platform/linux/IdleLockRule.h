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

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/IdleLocking.h"

namespace mirl::platform {

/// The X server's own timers.
struct ServerIdleTimes {
    int screenSaverSeconds = 0;  ///< 0 when its screen saver is off.
    int displayOffMinutes = 0;   ///< 0 when its power management is off.
    bool operator==(const ServerIdleTimes&) const = default;
};

/// What the running desktop keeps; each value absent when the desktop has no such setting (or is not
/// one whose settings are known).
struct DesktopIdleLock {
    std::optional<int> screenSaverSeconds{};
    std::optional<int> displayOffMinutes{};
    /// Present only when the desktop's screen saver locks.
    std::optional<int> lockDelay{};
    bool operator==(const DesktopIdleLock&) const = default;
};

/// Whether two desktop names, as XDG_CURRENT_DESKTOP lists them, are the same: without regard to case.
inline bool sameDesktopName(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

/// `loginLockSeconds`: the login manager's idle lock; absent when its idle action is not to lock.
IdleLockSettings combineIdleLock(ServerIdleTimes server, const DesktopIdleLock& desktop,
                                 std::optional<int> loginLockSeconds);

}  // namespace mirl::platform
