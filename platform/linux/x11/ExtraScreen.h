#pragma once
// The extra screen, made of a spare output of the X server: a mode of its own on an output that no
// monitor uses, driven by a free CRTC, at the main screen's bottom-right corner (there are no
// negative coordinates) until it is moved, and two pointer barriers along its left and top edges
// that keep the person's mouse out.
// Injected input, which moves the pointer to absolute places, passes them.
//
// Threads: any, as the connection. Adding and removing take the server grab while they reconfigure,
// so that no client sees half of it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Displays.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

/// Whether the server has an output the extra screen could use.
bool hasSpareOutput(const XcbConnection& x);

class ExtraScreen : public VirtualDisplay {
  public:
    /// Puts the screen's top-left corner at that place in pixels, its barriers with it; false when
    /// the server refuses.
    virtual bool moveTo(int left, int top) = 0;
    /// Called as the screen goes.
    std::function<void()> onGone;
};

struct AddedScreen {
    std::unique_ptr<ExtraScreen> display;
    /// The output reads "disconnected" even with a mode: apps would not treat it as a screen.
    bool disconnected = false;
};

/// Adds the extra screen with one mode named `spec.name` of `spec.width` x `spec.height` points.
AddedScreen addExtraScreen(const std::shared_ptr<XcbConnection>& x, const VirtualDisplaySpec& spec);

/// Removes every screen showing a mode named `name`, windows on it moved to the main screen first,
/// and the modes of that name. Answers the windows that were moved.
std::vector<xcb_window_t> removeExtraScreens(const XcbConnection& x, const std::string& name);

}  // namespace mirl::platform::x11
