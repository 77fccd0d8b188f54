#pragma once
// One screen's covers: a black override-redirect window on the root, and a second one inside the
// Composite overlay window, which the server keeps above every window, override-redirect ones of
// other clients included. Neither takes input: their input shapes are empty. Both show the same
// picture as their background, so that the server repaints them by itself.
//
// Threads: that of the connection's owner. A cover that cannot be made is absent (`window` 0);
// everything here is freed with the object.

#include <xcb/xcb.h>

#include "kit/base/Geometry.h"
#include "kit/base/PixelBuffer.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

/// Makes a window take no input: pointer events go to what lies below it.
void passInputThrough(xcb_connection_t* connection, xcb_window_t window);

class CoverWindows {
  public:
    CoverWindows(const XcbConnection& x, Rect pixels);
    ~CoverWindows();
    CoverWindows(const CoverWindows&) = delete;
    CoverWindows& operator=(const CoverWindows&) = delete;

    xcb_window_t window() const { return window_; }
    bool owns(xcb_window_t window) const {
        return window != 0 && (window == window_ || window == inOverlay_);
    }
    const Rect& pixels() const { return pixels_; }

    /// The picture, centred on black; nothing leaves it black.
    void paint(const std::optional<PixelRef>& picture);
    /// The second cover, inside `overlay`; 0 removes it.
    void setOverlay(xcb_window_t overlay);
    void raise() const;
    /// Right below `sibling`, another window on the root.
    void placeBelow(xcb_window_t sibling) const;

  private:
    xcb_window_t makeWindow(xcb_window_t parent, std::int16_t x, std::int16_t y, bool overrideRedirect) const;
    void drawInto(const PixelRef& picture) const;

    const XcbConnection& x_;
    Rect pixels_;
    xcb_window_t window_ = 0;
    xcb_window_t inOverlay_ = 0;
    xcb_pixmap_t picture_ = 0;
};

}  // namespace mirl::platform::x11
