#pragma once
// What the desktop's tray looks like, so that an icon drawn in one colour stands out on it: the
// colour the tray asks its icons to take, where it tells one, and the colour of the screen in a small
// area, as the tray's background shows through the icon's empty corners.
//
// Threads: the main thread; each call is one round trip to the display server.

#include <optional>

#include "kit/base/Geometry.h"
#include "kit/base/MirlTheme.h"

namespace mirl::platform {

class TrayLook {
  public:
    virtual ~TrayLook() = default;
    /// The foreground colour the running tray gives its icons; nothing when there is no tray or it
    /// tells none.
    virtual std::optional<MirlTheme::Rgb> iconColour() = 0;
    /// The mean colour of the screen's pixels in `area` (screen pixels); nothing when they cannot be
    /// read.
    virtual std::optional<MirlTheme::Rgb> colourAt(Rect area) = 0;
};

}  // namespace mirl::platform
