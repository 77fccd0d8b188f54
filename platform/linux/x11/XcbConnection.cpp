/*
 * Sets up the shared connection and wraps its requests so that errors come back as missing values.
 * `open` connects, finds the root window, interns the hint atoms and asks for the extensions'
 * versions, and hands the object out only when all of it worked. Afterwards the methods build on
 * `reply` for questions, and on `succeeded` or `forget` for requests without an answer. The atom
 * cache is the state that changes after opening, and a mutex guards it.
 */
#include "platform/linux/x11/XcbConnection.h"

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/xfixes.h>

#include <charconv>
#include <cstring>

namespace mirl::platform::x11 {

namespace {

/// The densest the resources may claim before the value is taken for nonsense.

/// The property's whole value, in units of 32 bits: more than any window's icons take.
constexpr std::uint32_t wholeProperty = 1U << 24;

/// Asks for an extension's version, which XFixes and XRes require before their other requests.
template <class Cookie, class ReplyFunction>
bool answers(const XcbConnection& x, xcb_extension_t* extension, ReplyFunction function, Cookie cookie) {
    const auto* data = xcb_get_extension_data(x.get(), extension);
    return data && data->present && x.reply(function, cookie);
}

}  // namespace

// Copies rather than casts, as the bytes need not be aligned for 32-bit access. Bytes short of a
// whole item are dropped: 10 bytes give 2 items.
std::vector<std::uint32_t> Property::items() const {
    std::vector<std::uint32_t> out;
    if (format != 32) return out;
    out.resize(bytes.size() / sizeof(std::uint32_t));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(std::uint32_t));
    return out;
}

std::expected<std::shared_ptr<XcbConnection>, std::string> XcbConnection::open(const std::string& display) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    // `xcb_connect` returns an object even on failure, and it must be disconnected. Until the
    // `XcbConnection` below owns it, each early return does so by hand.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return std::unexpected("no X server answers" + (display.empty() ? std::string() : " on " + display));
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return std::unexpected("the X server has no screen " + std::to_string(screenNumber));
    }
    // The constructor is private, which rules out `make_shared`. From here on the destructor
    // closes the connection on every return.
    std::shared_ptr<XcbConnection> x(new XcbConnection(connection, screens.data->root));

    xcb_generic_error_t* error = nullptr;
    // The requests for all the hint atoms go out together, and the next call collects their
    // answers.
    auto* cookies = xcb_ewmh_init_atoms(connection, &x->ewmh_);
    if (!cookies || !xcb_ewmh_init_atoms_replies(&x->ewmh_, cookies, &error)) {
        std::free(error);               // NOLINT(cppcoreguidelines-no-malloc)
        x->ewmh_.connection = nullptr;  // It freed what it had made.
        return std::unexpected("the X server does not answer");
    }
    if (!answers(*x, &xcb_randr_id, xcb_randr_query_version_reply, xcb_randr_query_version(connection, 1, 5)))
        return std::unexpected("the X server lacks the RandR extension");
    if (!answers(*x, &xcb_xfixes_id, xcb_xfixes_query_version_reply,
                 xcb_xfixes_query_version(connection, 5, 0)))
        return std::unexpected("the X server lacks the XFixes extension");
    // Version 1.2 is the one that brought the client-ids query, which tells a window's pid.
    if (!answers(*x, &xcb_res_id, xcb_res_query_version_reply, xcb_res_query_version(connection, 1, 2)))
        return std::unexpected("the X server lacks the X-Resource extension");
    return x;
}

XcbConnection::XcbConnection(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root) {}

// `ewmh_.connection` is null when the atoms were not set up, and there is then nothing to wipe.
XcbConnection::~XcbConnection() {
    if (ewmh_.connection) xcb_ewmh_connection_wipe(&ewmh_);
    xcb_disconnect(connection_);
}

// A compositing manager holds this selection for as long as it runs. A failed request counts as no
// compositor.
bool XcbConnection::hasCompositor() const {
    auto owner =
        reply(xcb_get_selection_owner_reply, xcb_get_selection_owner(connection_, atom("_NET_WM_CM_S0")));
    return owner && owner->owner != XCB_NONE;
}

// The lock is not held during the round trip, so two threads may intern the same name at once;
// both get the same atom, and the second store changes nothing. A failure is not cached, so the
// next call asks again.
xcb_atom_t XcbConnection::atom(std::string_view name) const {
    std::string key(name);
    {
        std::lock_guard lock(atomsLock_);
        if (auto found = atoms_.find(key); found != atoms_.end()) return found->second;
    }
    auto answer = reply(xcb_intern_atom_reply,
                        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(key.size()), key.data()));
    if (!answer) return XCB_ATOM_NONE;
    std::lock_guard lock(atomsLock_);
    atoms_[key] = answer->atom;
    return answer->atom;
}

// Needs the cookie of a `_checked` request. A broken connection may yield no error object, hence
// the test of `alive`.
bool XcbConnection::succeeded(xcb_void_cookie_t cookie) const {
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    bool refused = error != nullptr;
    std::free(error);  // NOLINT(cppcoreguidelines-no-malloc)
    return !refused && alive();
}

void XcbConnection::forget(xcb_void_cookie_t cookie) const {
    xcb_discard_reply(connection_, cookie.sequence);
    // Nothing waits for an answer here, so without the flush the request could stay in the output
    // buffer.
    xcb_flush(connection_);
}

// Returns without waiting, so a caller can ask for several properties first and collect them
// afterwards, sparing round trips.
xcb_get_property_cookie_t XcbConnection::askProperty(xcb_window_t window, xcb_atom_t name) const {
    return xcb_get_property(connection_, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, wholeProperty);
}

std::optional<Property> XcbConnection::property(xcb_get_property_cookie_t cookie) const {
    auto answer = reply(xcb_get_property_reply, cookie);
    // An unset property still gets a reply, with type none; a window that is gone gets an error
    // and so no reply.
    if (!answer || answer->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(answer.get()));
    // This length is in bytes whatever the format, so the copy is right for 8, 16 and 32 bits.
    auto length = static_cast<std::size_t>(xcb_get_property_value_length(answer.get()));
    return Property{answer->type, answer->format, {data, data + length}};
}

// Reads the property anew on each call, so a changed setting shows at the next one.
double XcbConnection::scale() const {
    auto resources = property(root_, XCB_ATOM_RESOURCE_MANAGER);
    if (!resources) return 1;
    return scaleFromResources(
        std::string_view(reinterpret_cast<const char*>(resources->bytes.data()), resources->bytes.size()));
}

// The array is taken by reference to keep its size: `sizeof data` is 20 bytes, where a pointer
// would give its own size. What the five words mean depends on `type`.
void XcbConnection::sendToWindowManager(xcb_window_t window, xcb_atom_t type,
                                        const std::uint32_t (&data)[5]) const {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof data);
    // The event goes to the clients that listen on the root with these masks, the window manager
    // among them. The caller is not told whether it was acted on.
    forget(xcb_send_event_checked(connection_, 0, root_,
                                  XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                  reinterpret_cast<const char*>(&event)));
}

}  // namespace mirl::platform::x11
