#include "platform/linux/x11/AppPing.h"

#include <poll.h>

#include <algorithm>

namespace mirl::platform::x11 {

namespace {

/// The events that carry an answer: apps send it to the root for the window manager.
constexpr std::uint32_t answerEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
/// A protocols list longer than this is not read.
constexpr std::uint32_t protocolWords = 64;

}  // namespace

AppPing::AppPing(const std::string& display) {
    auto opened = connect(display);
    if (!opened) return;
    connection_ = std::move(opened->connection);
    root_ = opened->root;
    protocols_ = atom(connection_.get(), "WM_PROTOCOLS");
    ping_ = atom(connection_.get(), "_NET_WM_PING");
}

bool AppPing::answers(xcb_window_t window) {
    if (!connection_ || ping_ == 0) return false;
    auto listed = cardinals(connection_.get(), window, protocols_, XCB_ATOM_ATOM);
    if (listed.size() > protocolWords) listed.resize(protocolWords);
    return std::ranges::find(listed, ping_) != listed.end();
}

void AppPing::listen(bool on) {
    std::uint32_t mask = on ? answerEvents : 0;
    xcb_change_window_attributes(connection_.get(), root_, XCB_CW_EVENT_MASK, &mask);
}

bool AppPing::ping(xcb_window_t window, std::chrono::milliseconds timeout) {
    if (!connection_ || ping_ == 0 || xcb_connection_has_error(connection_.get())) return false;
    std::uint32_t serial = serial_++;
    listen(true);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols_;
    message.data.data32[0] = ping_;
    message.data.data32[1] = serial;
    message.data.data32[2] = window;
    xcb_send_event(connection_.get(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_.get());
    bool answered = awaitAnswer(window, serial, timeout);
    listen(false);
    xcb_flush(connection_.get());
    // Whatever arrived before the root went quiet again is of no use.
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_.get())}) {
    }
    return answered;
}

bool AppPing::awaitAnswer(xcb_window_t window, std::uint32_t serial, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_.get())}) {
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
            const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            if (answer->type == protocols_ && answer->data.data32[0] == ping_ &&
                answer->data.data32[1] == serial && answer->data.data32[2] == window)
                return true;
        }
        if (xcb_connection_has_error(connection_.get())) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd descriptor{xcb_get_file_descriptor(connection_.get()), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(left.count()) + 1);
    }
}

}  // namespace mirl::platform::x11
