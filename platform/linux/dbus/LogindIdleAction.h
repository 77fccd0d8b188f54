#pragma once
// The login manager's own idle lock: when its idle action is "lock", it locks the session once the
// session has been idle for the action's time, whatever the desktop is set to do.
//
// Threads: any. Each read opens its own connection to the system bus; every call waits at most a
// fifth of a second, so a missing or stuck login manager costs little and reads as no idle lock.

#include <optional>

namespace mirl::platform {

/// Seconds of idleness after which the login manager locks the session; absent when it does not.
std::optional<int> readLogindIdleLock();

}  // namespace mirl::platform
