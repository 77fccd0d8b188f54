#pragma once
// The screens as RandR shows them: each output that a CRTC drives, where it is, and the name of the
// mode it shows (the extra screen is known by it). Pixels throughout.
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

}  // namespace mirl::platform::x11
