#pragma once
// Which windows a capture draws, and where: the captured window and, when asked, the windows of the
// same process that belong to it (its dialogs, and its menus and tooltips, which bypass the window
// manager), as far as they fit in the frame together with it.
//
// Threads: called on the capture's own thread, with its connection. A few pipelined round trips.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace mirl::platform::x11 {

/// One window as the capture draws it, in pixels of the root window.
struct Layer {
    xcb_window_t window = 0;
    /// Its frame: the window less the shadows that client-side decorations draw around it.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    /// Where the frame begins inside the window.
    int insetX = 0;
    int insetY = 0;
    /// A 32-bit visual, whose pixels carry premultiplied alpha.
    bool hasAlpha = false;
    bool operator==(const Layer&) const = default;
};

struct LayerBounds {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// The smallest rectangle that holds every layer.
LayerBounds unionOf(const std::vector<Layer>& layers);

/// The atoms that the search reads.
struct LayerAtoms {
    xcb_atom_t wmState = 0;
    xcb_atom_t frameExtents = 0;  ///< `_GTK_FRAME_EXTENTS`
    static LayerAtoms intern(xcb_connection_t* connection);
};

/// The captured window first, then the windows drawn over it, bottom to top. With `children`, the
/// viewable windows of the window's process that are transient for it (or for one of those) or
/// override-redirect are added in stacking order while the union still fits in `maxWidth` x
/// `maxHeight`. Nothing when the window is not viewable (unmapped, minimised, on another workspace)
/// or gone.
std::optional<std::vector<Layer>> findLayers(xcb_connection_t* connection, xcb_window_t root,
                                             xcb_window_t window, const LayerAtoms& atoms, bool children,
                                             int maxWidth, int maxHeight);

}  // namespace mirl::platform::x11
