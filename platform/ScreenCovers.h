#pragma once
// The privacy curtain's covers: over each screen it is given, a window above every other one
// (menus, tooltips and notifications that open later included) that shows a picture the caller
// draws, black where it draws nothing. Clicks go through the covers to the windows below them, as
// if they were not there. The covers keep the pointer hidden while asked. They go with the process:
// a program that dies leaves the screens uncovered and the pointer shown.
//
// Threads: made, used and destroyed on the covers' queue (the main one), where the painter and
// `onScreensChanged` are called too. Each call costs a few round trips to the display server, and
// painting a cover one copy of its picture. Without a display server nothing is covered and
// `cover` returns false.

#include <functional>
#include <optional>
#include <vector>

#include "kit/base/PixelBuffer.h"
#include "platform/Displays.h"

namespace mirl::platform {

class ScreenCovers {
  public:
    /// Draws a cover's picture (BGRA) for a screen of that size in pixels; one of another size is
    /// centred, and nothing leaves the cover black.
    using Painter = std::function<std::optional<PixelRef>(DisplayID screen, int width, int height)>;

    virtual ~ScreenCovers() = default;

    /// Covers exactly `screens` (as `Displays` names them) and paints each cover. The covers of a
    /// new set are up before those of the old one go, so no screen is ever bare meanwhile. False
    /// when none of them could be covered; an empty list uncovers.
    virtual bool cover(const std::vector<DisplayID>& screens, Painter paint) = 0;
    /// Paints every cover again, when what they show has changed.
    virtual void repaint() = 0;
    /// Removes every cover; nothing when none is up.
    virtual void uncover() = 0;
    /// Stepped down, the covers let a window of this program's own (a password prompt) show above
    /// them; they still hide the rest of the desktop as far as the window manager lets them.
    virtual void stepDown(bool down) = 0;
    virtual void hidePointer(bool hidden) = 0;
    /// Called when a screen came, went, moved or changed its size, so that the caller covers the
    /// screens again. Replaces the earlier callback.
    virtual void onScreensChanged(std::function<void()> changed) = 0;
};

}  // namespace mirl::platform
