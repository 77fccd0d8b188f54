/*
 * Pairs a cached keyboard map with a connection that exists only to be told of changes. The
 * constructor keeps that connection only once the subscription is known to have succeeded, so an
 * empty `connection_` means that nothing is watched. `current` asks `changed` first and reads the
 * map through the caller's connection.
 */
#include "platform/linux/x11/KeymapWatch.h"

// The XKB header names a field `explicit`, which C++ reserves.
#define explicit explicit_  // NOLINT(cppcoreguidelines-macro-usage)
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace mirl::platform::x11 {

KeymapWatch::KeymapWatch(const std::string& display) {
    auto opened = connect(display);
    if (!opened || !Keymap::setUp(opened->connection.get())) return;
    xcb_connection_t* c = opened->connection.get();
    constexpr std::uint16_t notes = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    constexpr std::uint16_t allMapParts =
        XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
        XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_KEY_BEHAVIORS |
        XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    auto cookie = xcb_xkb_select_events_checked(c, XCB_XKB_ID_USE_CORE_KBD, notes, 0, notes, allMapParts,
                                                allMapParts, nullptr);
    if (auto* error = xcb_request_check(c, cookie)) {
        std::free(error);  // NOLINT(cppcoreguidelines-no-malloc)
        return;
    }
    connection_ = std::move(opened->connection);
}

bool KeymapWatch::changed() {
    if (!connection_ || xcb_connection_has_error(connection_.get()) != 0) return true;
    bool any = false;
    // Empties the whole queue, since one change may send several notes and each one left behind
    // would cost another read later.
    while (auto* event = xcb_poll_for_event(connection_.get())) {
        any = true;
        std::free(event);  // NOLINT(cppcoreguidelines-no-malloc)
    }
    return any;
}

const Keymap* KeymapWatch::current(xcb_connection_t* connection) {
    // `changed` goes first so that old notes are drained even while no map is kept. A failed read
    // leaves `keymap_` empty, so the next call tries again.
    if (changed() || !keymap_) keymap_ = Keymap::read(connection);
    return keymap_ ? &*keymap_ : nullptr;
}

}  // namespace mirl::platform::x11
