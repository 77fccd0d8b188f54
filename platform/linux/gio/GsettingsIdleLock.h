#pragma once
// The idle lock of a desktop that keeps it in GSettings: GNOME (and the desktops built on its shell),
// Cinnamon and MATE. Each has a screen saver schema with the lock's switch and delay, a session schema
// with the idle time after which the screen saver starts, and, for Cinnamon and MATE, a power
// manager's schema with the idle time after which the display sleeps on mains power. Their units
// differ: MATE counts its session and lock in minutes, the others in seconds.
//
// A schema or key that is not installed is left alone (asking GSettings for a missing schema would end
// the process), and so is a value of an unexpected type: that setting then reads as absent.
//
// Threads: any, one call at a time. GSettings reads the settings' database file; nothing waits on
// another process.

#include <memory>
#include <string_view>

#include "platform/linux/IdleLockParts.h"

namespace mirl::platform {

class GsettingsIdleLock {
  public:
    /// For the first desktop named in `currentDesktop` (as in XDG_CURRENT_DESKTOP, "ubuntu:GNOME") that
    /// keeps its settings in GSettings.
    explicit GsettingsIdleLock(std::string_view currentDesktop);
    ~GsettingsIdleLock();
    GsettingsIdleLock(const GsettingsIdleLock&) = delete;
    GsettingsIdleLock& operator=(const GsettingsIdleLock&) = delete;

    /// The settings as they are now; all absent for any other desktop.
    DesktopIdleLock read();

  private:
    struct Schemas;
    std::unique_ptr<Schemas> schemas_;
};

}  // namespace mirl::platform
