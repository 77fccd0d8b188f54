#pragma once
// Small owners for what XCB hands out: a connection, and replies that are freed with `free`.
//
// Threads: a connection is used by one thread at a time. A window can vanish between two requests;
// its replies are then absent, and nothing else happens.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11/XcbCommon.h"

namespace mirl::platform::x11 {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

/// A connection to `display` (":N"; the `DISPLAY` variable's when empty) and its first screen's root;
/// nothing when the server does not answer.
struct Opened {
    Connection connection;
    xcb_window_t root = 0;
};
std::optional<Opened> connect(const std::string& display);

/// The atom of `name`; 0 when the server does not answer.
xcb_atom_t atom(xcb_connection_t* connection, const char* name);

/// A property's 32-bit values (CARDINAL, WINDOW); empty when it is not set.
std::vector<std::uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type);

/// The pid of the process that made `window`, from the window server's own record of its clients.
std::optional<std::int32_t> windowPid(xcb_connection_t* connection, xcb_window_t window);

/// The desktop's pixels per point: `Xft.dpi` / 96 from the root's resources, 1 when unset.
double desktopScale(xcb_connection_t* connection, xcb_window_t root);

}  // namespace mirl::platform::x11
