#pragma once
// What the window server and the displays read about top-level client windows: the ones the window
// manager manages, and the facts of each that Mirlbeam asks about, read in one batch of requests.
//
// Threads: any, as the connection. Pixels throughout; the callers turn them into points.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/Geometry.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

/// `_NET_WM_DESKTOP` of a window shown on every workspace.
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
/// The source of a request, as the hints count them: a pager or similar tool, which window managers
/// obey without the focus-stealing rules they apply to apps.
constexpr std::uint32_t fromPager = 2;
/// The mark that we un-maximised a window, kept on the window so that a later run finds it.
constexpr std::string_view maximisedMark = "_MIRLBEAM_WAS_MAXIMISED";

/// The margins of client-side decorations' shadows (`_GTK_FRAME_EXTENTS`), in pixels.
struct FrameExtents {
    double left = 0, right = 0, top = 0, bottom = 0;
};

struct ClientFacts {
    xcb_window_t id = 0;
    /// The client area in root coordinates less the shadows, in pixels.
    Rect frame;
    FrameExtents extents;
    bool viewable = false;
    bool overrideRedirect = false;
    /// Valid UTF-8.
    std::optional<std::string> title;
    /// The two halves of `WM_CLASS`.
    std::string instance, wmClass;
    std::optional<std::string> gtkApplicationID;
    std::vector<xcb_atom_t> types, states;
    std::optional<std::uint32_t> desktop;
    /// `WM_STATE` says iconic.
    bool iconic = false;
    /// The client's process: the X server's own record of its connection, else `_NET_WM_PID`.
    std::optional<std::int32_t> pid;
    /// Our own mark that the host un-maximised it.
    bool markedMaximised = false;

    bool hasState(xcb_atom_t state) const;
    bool hasType(xcb_atom_t type) const;
};

/// A rectangle of pixels in points, at `scale` pixels per point.
inline Rect inPoints(const Rect& pixels, double scale) {
    return {pixels.x / scale, pixels.y / scale, pixels.width / scale, pixels.height / scale};
}

/// The managed top-level client windows, bottom to top: the window manager's stacking list, then
/// any it lists only in its client list.
std::vector<xcb_window_t> managedClients(const XcbConnection& x);

/// The facts of each window, in the same order; windows that are gone are left out.
std::vector<ClientFacts> readFacts(const XcbConnection& x, const std::vector<xcb_window_t>& windows);
std::optional<ClientFacts> readFacts(const XcbConnection& x, xcb_window_t window);

/// The workspace shown now; nothing when the window manager does not tell.
std::optional<std::uint32_t> currentDesktop(const XcbConnection& x);

/// Mapped, not hidden, on the workspace shown (or on all of them).
bool isOnScreen(const XcbConnection& x, const ClientFacts& facts, std::optional<std::uint32_t> desktop);
/// Hidden on the workspace shown; a window of another workspace is not minimised there.
bool isMinimised(const XcbConnection& x, const ClientFacts& facts, std::optional<std::uint32_t> desktop);

/// Asks the window manager to place the frame (pixels, shadows excluded) at `frame`; only the
/// origin when `size` is false, only the size when `origin` is false.
void requestFrame(const XcbConnection& x, const ClientFacts& facts, const Rect& frame, bool origin,
                  bool size);

}  // namespace mirl::platform::x11
