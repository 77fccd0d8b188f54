#include "platform/linux/x11/AppPing.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>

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
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (ping_ == 0 || wake_ < 0) return;
    xcb_change_window_attributes(connection_.get(), root_, XCB_CW_EVENT_MASK, &answerEvents);
    xcb_flush(connection_.get());
    reader_ = std::thread([this] { read(); });
}

AppPing::~AppPing() {
    if (reader_.joinable()) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
        reader_.join();
    }
    if (wake_ >= 0) ::close(wake_);
}

bool AppPing::answers(xcb_window_t window) {
    if (!reader_.joinable()) return false;
    auto listed = cardinals(connection_.get(), window, protocols_, XCB_ATOM_ATOM);
    // Waiting for that reply may have taken in answers that the reader then never hears of.
    takeQueued();
    if (listed.size() > protocolWords) listed.resize(protocolWords);
    return std::ranges::find(listed, ping_) != listed.end();
}

bool AppPing::isSilent(xcb_window_t window) {
    std::scoped_lock hold(lock_);
    auto found = unanswered_.find(window);
    return found != unanswered_.end() && found->second.missed;
}

bool AppPing::ping(xcb_window_t window, std::chrono::milliseconds timeout) {
    if (!reader_.joinable() || xcb_connection_has_error(connection_.get())) return false;
    std::unique_lock hold(lock_);
    auto& last = unanswered_[window];
    if (last.missed) return false;
    std::uint32_t serial = serial_++;
    last = {serial, false};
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
    auto pending = [&] {
        auto found = unanswered_.find(window);
        return found != unanswered_.end() && found->second.serial == serial;
    };
    if (answered_.wait_for(hold, timeout, [&] { return !pending(); })) return true;
    if (!pending()) return true;
    unanswered_[window].missed = true;
    // A silent window that goes away is forgotten, so that a new window given its id later is not
    // taken for silent: its destruction is reported to this connection.
    std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_.get(), window, XCB_CW_EVENT_MASK, &structure);
    xcb_flush(connection_.get());
    return false;
}

void AppPing::take(xcb_generic_event_t& event) {
    auto type = event.response_type & 0x7f;
    if (type == XCB_DESTROY_NOTIFY) {
        const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        if (unanswered_.erase(destroyed.window) > 0) answered_.notify_all();
        return;
    }
    if (type != XCB_CLIENT_MESSAGE) return;
    const auto& answer = reinterpret_cast<const xcb_client_message_event_t&>(event);
    if (answer.type != protocols_ || answer.data.data32[0] != ping_) return;
    // An app answers its pings in order: the answer to the last one means it has caught up.
    auto found = unanswered_.find(answer.data.data32[2]);
    if (found == unanswered_.end() || found->second.serial != answer.data.data32[1]) return;
    unanswered_.erase(found);
    answered_.notify_all();
}

void AppPing::takeQueued() {
    std::scoped_lock hold(lock_);
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_queued_event(connection_.get())}) take(*event);
}

void AppPing::read() {
    std::array<pollfd, 2> descriptors{pollfd{xcb_get_file_descriptor(connection_.get()), POLLIN, 0},
                                      pollfd{wake_, POLLIN, 0}};
    for (;;) {
        {
            std::scoped_lock hold(lock_);
            while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_.get())}) take(*event);
            if (xcb_connection_has_error(connection_.get())) {
                unanswered_.clear();
                answered_.notify_all();
                return;
            }
        }
        ::poll(descriptors.data(), descriptors.size(), -1);
        if (descriptors[1].revents != 0) return;
    }
}

}  // namespace mirl::platform::x11
