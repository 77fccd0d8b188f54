#pragma once
// Asking the X server for XInput 2 events on the root window, which the watchers of the person's
// devices share.
//
// Threads: the connection's.

#include <xcb/xinput.h>

#include <cstdint>
#include <expected>
#include <span>

namespace mirl::platform::x11 {

/// One event mask of a selection request: its header (a device, or all of them) and one word of bits.
struct EventSelection {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
};

enum class SelectionProblem : std::uint8_t {
    noXInput,  ///< The server lacks XInput 2.2.
    refused,   ///< The server refused the selection.
};

/// Selects the events on `root`; gives the extension's major opcode, which its events carry.
std::expected<std::uint8_t, SelectionProblem> selectXInputEvents(xcb_connection_t* c, xcb_window_t root,
                                                                 std::span<const EventSelection> selections);

}  // namespace mirl::platform::x11
