/*
 * Merges the idle timers in two steps. Each value the desktop has replaces the X server's, then
 * the login manager's lock is written into the same fields if it would come before the desktop's
 * own.
 */
#include "platform/linux/idle/IdleLockRule.h"

#include <limits>

namespace mirl::platform {
namespace {

constexpr int secondsPerMinute = 60;

/// Idle seconds until the screen saver starts or the display sleeps, whichever is first; 0 for never.
int blankingSeconds(const IdleLockSettings& settings) {
    int first = 0;
    // Zero or less means never, so it must not win the minimum. Minutes are widened before
    // multiplying, so a huge value is capped instead of overflowing.
    auto consider = [&](long long seconds) {
        if (seconds <= 0) return;
        int bounded =
            seconds > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(seconds);
        if (first == 0 || bounded < first) first = bounded;
    };
    consider(static_cast<long long>(settings.displayOffMinutes) * secondsPerMinute);
    consider(settings.screenSaverSeconds);
    return first;
}

}  // namespace

IdleLockSettings combineIdleLock(ServerIdleTimes server, const DesktopIdleLock& desktop,
                                 std::optional<int> loginLockSeconds) {
    IdleLockSettings settings{
        .lockDelay = desktop.lockDelay,
        .displayOffMinutes = desktop.displayOffMinutes.value_or(server.displayOffMinutes),
        .screenSaverSeconds = desktop.screenSaverSeconds.value_or(server.screenSaverSeconds),
    };
    if (!loginLockSeconds || *loginLockSeconds <= 0) return settings;
    int loginLock = *loginLockSeconds;
    int blanking = blankingSeconds(settings);
    // The desktop's own lock, in idle seconds; it locks only after blanking.
    if (settings.lockDelay && blanking > 0 &&
        static_cast<long long>(blanking) + *settings.lockDelay <= loginLock)
        return settings;
    // Blanking at 300 s and a login lock at 600 s give a delay of 300 s, replacing a longer one or
    // none.
    if (blanking > 0 && blanking <= loginLock) {
        settings.lockDelay = loginLock - blanking;
    } else {
        // With blanking at 900 s and a login lock at 600 s, the screen saver moves to 600 s. The
        // display's sleep can stay, being later or off.
        settings.screenSaverSeconds = loginLock;
        settings.lockDelay = 0;
    }
    return settings;
}

}  // namespace mirl::platform
