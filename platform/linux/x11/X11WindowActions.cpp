// The changes the host asks of the window manager. Each is a request through the window-manager
// hints and returns at once; the window manager carries it out in its own time, or not at all when
// the window is gone by then.

#include "platform/linux/x11/ClientWindows.h"
#include "platform/linux/x11/X11WindowServer.h"

namespace mirl::platform::x11 {

namespace {

/// `_NET_WM_STATE`'s actions.
constexpr std::uint32_t removeState = 0, addState = 1;

}  // namespace

void X11WindowServer::unminimise(WindowID window) {
    activate(window);
}

void X11WindowServer::activate(WindowID window) {
    auto facts = client(window);
    if (!facts) return;
    const auto& e = x_->ewmh();
    auto desktop = currentDesktop(*x_);
    if (desktop && facts->desktop && *facts->desktop != *desktop && *facts->desktop != allDesktops)
        x_->sendToWindowManager(window, e._NET_WM_DESKTOP, {*desktop, fromPager, 0, 0, 0});
    x_->sendToWindowManager(window, e._NET_ACTIVE_WINDOW, {fromPager, XCB_CURRENT_TIME, XCB_NONE, 0, 0});
}

void X11WindowServer::move(WindowID window, Point origin) {
    auto facts = client(window);
    if (!facts) return;
    double s = scale();
    requestFrame(*x_, *facts, {origin.x * s, origin.y * s, facts->frame.width, facts->frame.height}, true,
                 false);
}

void X11WindowServer::resize(WindowID window, Size size) {
    auto facts = client(window);
    if (!facts) return;
    double s = scale();
    requestFrame(*x_, *facts, {facts->frame.x, facts->frame.y, size.width * s, size.height * s}, false, true);
}

void X11WindowServer::setMaximised(WindowID window, bool on) {
    const auto& e = x_->ewmh();
    x_->sendToWindowManager(window, e._NET_WM_STATE,
                            {on ? addState : removeState, e._NET_WM_STATE_MAXIMIZED_HORZ,
                             e._NET_WM_STATE_MAXIMIZED_VERT, fromPager, 0});
}

void X11WindowServer::unmaximise(WindowID window) {
    auto facts = client(window);
    if (!facts || !maximised(*facts)) return;
    const std::uint32_t marked = 1;
    if (!x_->succeeded(xcb_change_property_checked(x_->get(), XCB_PROP_MODE_REPLACE, window,
                                                   x_->atom(maximisedMark), XCB_ATOM_CARDINAL, 32, 1,
                                                   &marked)))
        return;
    setMaximised(window, false);
}

bool X11WindowServer::wasUnmaximised(WindowID window) {
    auto facts = client(window);
    return facts && facts->markedMaximised && !maximised(*facts);
}

void X11WindowServer::remaximise(WindowID window) {
    auto facts = client(window);
    if (!facts || !facts->markedMaximised) return;
    setMaximised(window, true);
    x_->forget(xcb_delete_property_checked(x_->get(), window, x_->atom(maximisedMark)));
}

}  // namespace mirl::platform::x11
