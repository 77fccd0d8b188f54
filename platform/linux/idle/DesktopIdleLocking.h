#pragma once
// How this computer locks itself when idle, from the X server's timers, the running desktop's settings
// and the login manager's idle action, put together as `combineIdleLock` says.
//
// Threads: any, one call at a time; see `IdleLocking`. Each read makes two round trips to the X
// server, reads the desktop's settings (a file, or for Xfce its settings daemon) and asks the login
// manager; each call to another process waits at most a fifth of a second.

#include <memory>
#include <string>

#include "platform/IdleLocking.h"
#include "platform/linux/gio/GsettingsIdleLock.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform {

class DesktopIdleLocking final : public IdleLocking {
  public:
    /// `x` may be null (no X server: its timers read as off). The desktop is XDG_CURRENT_DESKTOP's.
    explicit DesktopIdleLocking(std::shared_ptr<x11::XcbConnection> x);

    IdleLockSettings read() override;

  private:
    std::shared_ptr<x11::XcbConnection> x_;
    std::string currentDesktop_;
    GsettingsIdleLock gsettings_;
};

}  // namespace mirl::platform
