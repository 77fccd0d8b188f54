#pragma once
// The tray's look on X11: the foreground of `_NET_SYSTEM_TRAY_COLORS` on the window that holds the
// system tray's selection of the first screen, and the root window's pixels.
//
// Threads: the main thread; requests go out on the shared connection and each call waits for its
// replies.

#include <memory>

#include "platform/TrayLook.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

class X11TrayLook final : public TrayLook {
  public:
    explicit X11TrayLook(std::shared_ptr<XcbConnection> x);

    std::optional<MirlTheme::Rgb> iconColour() override;
    std::optional<MirlTheme::Rgb> colourAt(Rect area) override;

  private:
    std::shared_ptr<XcbConnection> x_;
};

}  // namespace mirl::platform::x11
