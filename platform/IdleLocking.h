#pragma once
// How this computer locks itself when nobody uses it: when the screen saver starts, when the display
// sleeps, and how long after that the password is asked for. The availability check reads it to tell
// whether a device arriving later would find the screen locked.
//
// Threads: any, one call at a time. `read` asks the desktop's services afresh each time; it blocks
// briefly (each service call is bounded, well under a second) and never fails: whatever cannot be
// read counts as never (0), or as not locking (no delay).

#include <optional>

namespace mirl::platform {

/// How this computer locks itself when nobody uses it.
struct IdleLockSettings {
    /// Seconds from the screen saver or display sleep to the lock; 0 at once; absent when it never
    /// locks by itself.
    std::optional<int> lockDelay;
    int displayOffMinutes = 0;   ///< Idle minutes before the display sleeps; 0 for never.
    int screenSaverSeconds = 0;  ///< Idle seconds before the screen saver starts; 0 for never.
    bool operator==(const IdleLockSettings&) const = default;
};

class IdleLocking {
  public:
    virtual ~IdleLocking() = default;
    virtual IdleLockSettings read() = 0;
};

}  // namespace mirl::platform
