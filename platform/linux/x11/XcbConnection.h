#pragma once
// The one connection to the X server that the window server, the displays and the other X11 services
// share, with the atoms and extensions they use. XCB is thread-safe: any thread may send requests and
// wait for replies on it at the same time.
//
// Every request is checked: an X error (a window that vanished, a refused configuration) is a reply
// that is missing, never the end of the process. No error handler is installed.

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/linux/x11/XcbCommon.h"

namespace mirl::platform::x11 {

/// A property's raw value: its type, its format (8, 16 or 32) and its bytes.
struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    std::vector<std::uint8_t> bytes;

    /// The 32-bit items of a format-32 property; empty for any other.
    std::vector<std::uint32_t> items() const;
};

class XcbConnection {
  public:
    /// Connects to `display` (":N"), or to `$DISPLAY` when empty. Fails with a sentence when there is
    /// no server to talk to or it lacks RandR, XFixes or XRes.
    static std::expected<std::shared_ptr<XcbConnection>, std::string> open(const std::string& display = {});
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    /// The atoms of the window-manager hints, interned once.
    const xcb_ewmh_connection_t& ewmh() const { return ewmh_; }
    /// False once the connection broke; every request fails from then on.
    bool alive() const { return xcb_connection_has_error(connection_) == 0; }

    /// The atom of that name, interned on first use; `XCB_ATOM_NONE` when the server does not answer.
    xcb_atom_t atom(std::string_view name) const;

    /// The reply to `cookie`; nothing when the request failed.
    template <class Cookie, class ReplyFunction>
    auto reply(ReplyFunction function, Cookie cookie) const {
        xcb_generic_error_t* error = nullptr;
        auto* answer = function(connection_, cookie, &error);
        std::free(error);  // NOLINT(cppcoreguidelines-no-malloc)
        return Reply<std::remove_pointer_t<decltype(answer)>>(answer);
    }
    /// Waits for a checked request without a reply; false when the server refused it.
    bool succeeded(xcb_void_cookie_t cookie) const;

    /// Sends a checked request without a reply and lets it go: its error, if any, is dropped rather
    /// than left on the event queue, which nothing here reads.
    void forget(xcb_void_cookie_t cookie) const;

    /// Asks for a property of `window` (any type). Collect it with `property`.
    xcb_get_property_cookie_t askProperty(xcb_window_t window, xcb_atom_t name) const;
    /// Nothing when the window is gone or has no such property.
    std::optional<Property> property(xcb_get_property_cookie_t cookie) const;
    std::optional<Property> property(xcb_window_t window, xcb_atom_t name) const {
        return property(askProperty(window, name));
    }

    /// Whether a compositing manager runs on the first screen, so that windows may be translucent.
    bool hasCompositor() const;

    /// Pixels per point: `Xft.dpi` of the root window's resources over 96; 1 when unset.
    double scale() const;

    /// Sends a window-manager request about `window` to the root window, as the hints prescribe.
    void sendToWindowManager(xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5]) const;

  private:
    XcbConnection(xcb_connection_t* connection, xcb_window_t root);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_ewmh_connection_t ewmh_{};
    mutable std::mutex atomsLock_;
    mutable std::unordered_map<std::string, xcb_atom_t> atoms_;
};

}  // namespace mirl::platform::x11
