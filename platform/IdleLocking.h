#pragma once
// How this computer locks itself when nobody uses it.
//
// Threads: any; `read` may block briefly while it asks the desktop, never for long.

#include <optional>

namespace mirl::platform {

struct IdleLockSettings {
    /// Seconds from the screen saver or display sleep to the lock; 0 at once; absent when it never locks.
    std::optional<int> lockDelay;
    /// Idle minutes before the display sleeps; 0 for never.
    int displayOffMinutes = 0;
    /// Idle seconds before the screen saver starts; 0 for never.
    int screenSaverSeconds = 0;
    bool operator==(const IdleLockSettings&) const = default;
};

class IdleLocking {
  public:
    virtual ~IdleLocking() = default;
    virtual IdleLockSettings read() = 0;
};

}  // namespace mirl::platform
