/*
 * Opens a connection and puts single questions to the server over it: atoms, 32-bit properties, a
 * window's pid and the desktop's scale. Each question sends its request and waits for the reply at
 * once, so it costs a round trip. A missing reply becomes an empty or default result, and the
 * reply's memory is freed on return, after the values are copied out.
 */
#include "platform/linux/x11/Xcb.h"

#include <xcb/res.h>

#include <charconv>
#include <cstring>
#include <string_view>

namespace mirl::platform::x11 {

namespace {

/// Resources longer than this are not read.
constexpr std::uint32_t resourceWords = 1 << 16;

}  // namespace

std::optional<Opened> connect(const std::string& display) {
    int screenNumber = 0;
    Connection connection{xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber)};
    // A failed `xcb_connect` still returns an object, so failure shows only here, and `Connection`
    // releases that object too.
    if (xcb_connection_has_error(connection.get())) return std::nullopt;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // The display's name picks the screen: \":0.1\" gives 1, which takes one step from the first.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem <= 0) return std::nullopt;
    xcb_window_t root = screens.data->root;
    return Opened{std::move(connection), root};
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(connection, cookie, nullptr)};
    return reply ? reply->atom : 0;
}

std::vector<std::uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type) {
    auto cookie = xcb_get_property(connection, 0, window, property, type, 0, resourceWords);
    Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(connection, cookie, nullptr)};
    // A property that is unset or of another type comes back with format 0, so it ends here as
    // well.
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes are 3 values.
    auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / sizeof(std::uint32_t);
    return {values, values + count};
}

std::optional<std::int32_t> windowPid(xcb_connection_t* connection, xcb_window_t window) {
    // The server accepts any resource of a client as its name, so the window's id stands for the
    // process that made it.
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto cookie = xcb_res_query_client_ids(connection, 1, &spec);
    Reply<xcb_res_query_client_ids_reply_t> reply{
        xcb_res_query_client_ids_reply(connection, cookie, nullptr)};
    return reply ? pidOf(*reply) : std::nullopt;
}

double desktopScale(xcb_connection_t* connection, xcb_window_t root) {
    auto cookie =
        xcb_get_property(connection, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, resourceWords);
    Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(connection, cookie, nullptr)};
    if (!reply || reply->format != 8) return 1;
    return scaleFromResources(
        std::string_view(static_cast<const char*>(xcb_get_property_value(reply.get())),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))));
}

}  // namespace mirl::platform::x11
