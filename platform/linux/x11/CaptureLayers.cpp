/*
 * Asks the X server which windows make up one captured picture, and measures them. `findLayers`
 * measures the captured window through `describe`, then goes over the root's children, looks under
 * each frame for its client with `clientOf`, and gathers the viewable windows of the same process.
 * Of these it keeps override-redirect windows and those tied to the captured one by a chain of
 * transient parents, as long as `fits` accepts the union. No state outlives a call, so a window
 * that vanishes midway just drops out.
 */
#include "platform/linux/x11/CaptureLayers.h"

#include <algorithm>
#include <set>

#include "platform/linux/x11/Xcb.h"

namespace mirl::platform::x11 {

namespace {

/// Window managers put a client at most this deep below their frame.
constexpr int clientDepth = 2;
constexpr int extentCount = 4;

// Asks for zero bytes of the value, since only the type matters: the server reports type
// `XCB_NONE` for a property that is not set. A window that is gone gives no reply and counts as
// not having it.
bool hasProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    auto cookie = xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 0);
    Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(connection, cookie, nullptr)};
    return reply && reply->type != XCB_NONE;
}

/// The client window (the one with `WM_STATE`) at or below a window manager's frame.
std::optional<xcb_window_t> clientOf(xcb_connection_t* connection, xcb_window_t frame, xcb_atom_t wmState,
                                     int depth) {
    if (hasProperty(connection, frame, wmState)) return frame;
    // With a starting depth of 2 the search covers the frame, its children and its grandchildren,
    // then stops.
    if (depth == 0) return std::nullopt;
    Reply<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(connection, xcb_query_tree(connection, frame), nullptr)};
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The server lists children bottom to top, so counting down tries the topmost first.
    for (int i = xcb_query_tree_children_length(tree.get()); i-- > 0;) {
        if (auto client = clientOf(connection, children[i], wmState, depth - 1)) return client;
    }
    return std::nullopt;
}

/// A window's layer when it is viewable; its override-redirect flag and transient parent beside it.
struct Found {
    Layer layer;
    bool overrideRedirect = false;
    // Zero when no parent is named; no window has that id, so it never matches the family.
    xcb_window_t transientFor = 0;
};

std::optional<Found> describe(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                              const LayerAtoms& atoms) {
    // All three requests go out before the first reply is awaited, which makes them share a round
    // trip.
    auto attributesCookie = xcb_get_window_attributes(connection, window);
    auto geometryCookie = xcb_get_geometry(connection, window);
    auto placeCookie = xcb_translate_coordinates(connection, window, root, 0, 0);
    Reply<xcb_get_window_attributes_reply_t> attributes{
        xcb_get_window_attributes_reply(connection, attributesCookie, nullptr)};
    Reply<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(connection, geometryCookie, nullptr)};
    Reply<xcb_translate_coordinates_reply_t> place{
        xcb_translate_coordinates_reply(connection, placeCookie, nullptr)};
    if (!attributes || !geometry || !place || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;

    Found found;
    found.overrideRedirect = attributes->override_redirect != 0;
    auto extents = cardinals(connection, window, atoms.frameExtents, XCB_ATOM_CARDINAL);
    int left = 0, right = 0, top = 0, bottom = 0;
    if (extents.size() == extentCount) {
        left = static_cast<int>(extents[0]);
        right = static_cast<int>(extents[1]);
        top = static_cast<int>(extents[2]);
        bottom = static_cast<int>(extents[3]);
    }
    int width = geometry->width - left - right, height = geometry->height - top - bottom;
    // Extents that would leave less than one pixel are dropped, and the whole window counts as
    // frame.
    if (width < 1 || height < 1) left = right = top = bottom = 0;
    // A window at 100,50 that is 1052 wide, with 26 of shadow left and right and 23 on top, gives
    // a layer at 126,73 that is 1000 wide, with insets 26,23.
    found.layer = Layer{window,
                        place->dst_x + left,
                        place->dst_y + top,
                        geometry->width - left - right,
                        geometry->height - top - bottom,
                        left,
                        top,
                        geometry->depth == 32};
    auto parent = cardinals(connection, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    if (!parent.empty()) found.transientFor = parent.front();
    return found;
}

bool fits(const std::vector<Layer>& layers, int maxWidth, int maxHeight) {
    auto all = unionOf(layers);
    return all.width <= maxWidth && all.height <= maxHeight;
}

}  // namespace

// Right and bottom are exclusive edges: layers at x 0 with width 100 and x 80 with width 50 give a
// right edge of 130, so a width of 130. No layers give an empty rectangle at the origin.
LayerBounds unionOf(const std::vector<Layer>& layers) {
    if (layers.empty()) return {};
    int left = layers[0].x, top = layers[0].y;
    int right = left + layers[0].width, bottom = top + layers[0].height;
    for (const auto& layer : layers) {
        left = std::min(left, layer.x);
        top = std::min(top, layer.y);
        right = std::max(right, layer.x + layer.width);
        bottom = std::max(bottom, layer.y + layer.height);
    }
    return {left, top, right - left, bottom - top};
}

LayerAtoms LayerAtoms::intern(xcb_connection_t* connection) {
    return {atom(connection, "WM_STATE"), atom(connection, "_GTK_FRAME_EXTENTS")};
}

std::optional<std::vector<Layer>> findLayers(xcb_connection_t* connection, xcb_window_t root,
                                             xcb_window_t window, const LayerAtoms& atoms, bool children,
                                             int maxWidth, int maxHeight) {
    auto own = describe(connection, root, window, atoms);
    if (!own) return std::nullopt;
    std::vector<Layer> layers{own->layer};
    if (!children) return layers;
    // From here on a failed query costs only the extra windows; the captured one is still
    // returned.
    auto pid = windowPid(connection, window);
    if (!pid) return layers;

    Reply<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr)};
    if (!tree) return layers;
    const xcb_window_t* tops = xcb_query_tree_children(tree.get());
    int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) cookies.push_back(xcb_get_window_attributes(connection, tops[i]));

    // The same process's viewable windows, bottom to top.
    std::vector<Found> candidates;
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes{
            xcb_get_window_attributes_reply(connection, cookies[static_cast<std::size_t>(i)], nullptr)};
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        // The window manager does not reparent an override-redirect window, so it is its own
        // client and needs no search.
        auto client = attributes->override_redirect
                          ? std::optional(tops[i])
                          : clientOf(connection, tops[i], atoms.wmState, clientDepth);
        if (!client || *client == window || windowPid(connection, *client) != pid) continue;
        if (auto found = describe(connection, root, *client, atoms)) candidates.push_back(*found);
    }

    // Dialogs of dialogs belong to the window too, whatever order they stack in.
    std::set<xcb_window_t> family{window};
    // Repeats until a pass adds nothing. With dialog B stacked below its parent A, the first pass
    // adds A, the second B, and the third ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& candidate : candidates) {
            if (!candidate.overrideRedirect && family.contains(candidate.transientFor) &&
                family.insert(candidate.layer.window).second)
                grew = true;
        }
    }
    for (const auto& candidate : candidates) {
        if (!candidate.overrideRedirect && !family.contains(candidate.layer.window)) continue;
        layers.push_back(candidate.layer);
        // A window that does not fit is left out alone, and smaller ones above it still get their
        // turn. The captured window is not tested; if it exceeds the limits by itself, no other
        // can join it.
        if (!fits(layers, maxWidth, maxHeight)) layers.pop_back();
    }
    return layers;
}

}  // namespace mirl::platform::x11
