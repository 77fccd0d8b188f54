/*
 * Asks the server for its XInput version, then sends the event masks in one checked request and
 * waits for the outcome, so the caller learns at once whether the selection holds.
 */
#include "platform/linux/x11/XInputEvents.h"

#include "platform/linux/x11/Xcb.h"

namespace mirl::platform::x11 {

// `selections` must hold at least one entry, since its front is taken, and each header's length
// must count one word, the size of `bits`.
std::expected<std::uint8_t, SelectionProblem> selectXInputEvents(xcb_connection_t* c, xcb_window_t root,
                                                                 std::span<const EventSelection> selections) {
    const auto* xinput = xcb_get_extension_data(c, &xcb_input_id);
    Reply<xcb_input_xi_query_version_reply_t> version{
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)};
    if (!xinput || !xinput->present || !version || version->major_version < 2)
        return std::unexpected(SelectionProblem::noXInput);
    // The masks follow one another in memory, as the request carries them.
    auto selected = xcb_input_xi_select_events_checked(c, root, std::uint16_t(selections.size()),
                                                       &selections.front().head);
    if (Reply<xcb_generic_error_t> error{xcb_request_check(c, selected)})
        return std::unexpected(SelectionProblem::refused);
    return xinput->major_opcode;
}

}  // namespace mirl::platform::x11
