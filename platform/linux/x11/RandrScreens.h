#pragma once
// The screens as RandR shows them: each output that a CRTC drives, where it is, and the name of the
// mode it shows (the extra screen is known by it); and the few changes of that layout the extra
// screen makes. Pixels throughout.
//
// Threads: any, as the connection.

#include <xcb/randr.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/base/Geometry.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

struct Screen {
    xcb_randr_output_t output = 0;
    xcb_randr_crtc_t crtc = 0;
    xcb_randr_mode_t mode = 0;
    std::string modeName;
    Rect pixels;
};

/// The screens that show something, the main one (the primary output, else the first) first.
std::vector<Screen> activeScreens(const XcbConnection& x);

/// The names of the modes that `resources` lists, in its order.
std::vector<std::string> modeNames(const xcb_randr_get_screen_resources_reply_t* resources);
std::vector<std::string> modeNames(const xcb_randr_get_screen_resources_current_reply_t* resources);

/// Keeps the server grabbed while it lives.
class ServerGrab {
  public:
    explicit ServerGrab(const XcbConnection& x) : x_(x) { xcb_grab_server(x_.get()); }
    ~ServerGrab() {
        xcb_ungrab_server(x_.get());
        xcb_flush(x_.get());
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

  private:
    const XcbConnection& x_;
};

/// Sets the screen's size in pixels, its millimetres following the desktop's density.
bool setScreenSize(const XcbConnection& x, double width, double height);
/// Drives `outputs` from `crtc` with `mode` at that place; no mode and no outputs turn it off.
bool setCrtc(const XcbConnection& x, xcb_randr_crtc_t crtc, int left, int top, xcb_randr_mode_t mode,
             const std::vector<xcb_randr_output_t>& outputs);
/// The screen again as large as the screens that are left.
void shrinkToScreens(const XcbConnection& x);

}  // namespace mirl::platform::x11
