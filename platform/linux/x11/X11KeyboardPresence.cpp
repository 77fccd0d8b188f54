#include "platform/linux/x11/X11KeyboardPresence.h"

#include <QSocketNotifier>
#include <QTimer>
#include <string_view>

#include "kit/base/Log.h"
#include "platform/linux/x11/XInputEvents.h"

namespace mirl::platform::x11 {
namespace {

spdlog::logger& logger() {
    return log("keyboard");
}

/// The firmware's buttons and the graphics card's hot keys come as keyboards that have no keys a
/// person types on.
bool isSystemButton(std::string_view name) {
    return name.find("Button") != std::string_view::npos || name == "Video Bus";
}

}  // namespace

X11KeyboardPresence::X11KeyboardPresence(const std::string& display) {
    auto opened = connect(display);
    if (!opened) {
        logger().warn("no X server to ask for keyboards; counting one as present");
        return;
    }
    const EventSelection hierarchy[] = {{{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY}};
    auto opcode = selectXInputEvents(opened->connection.get(), opened->root, hierarchy);
    if (!opcode) {
        if (opcode.error() == SelectionProblem::noXInput)
            logger().warn("the X server has no XInput 2; counting a keyboard as present");
        else
            logger().warn("cannot watch the keyboards; counting one as present");
        return;
    }
    opcode_ = *opcode;
    connection_ = std::move(opened->connection);
    xtest_ = std::make_unique<XtestDevices>(connection_.get());
}

X11KeyboardPresence::~X11KeyboardPresence() = default;

bool X11KeyboardPresence::hasKeyboard() {
    if (!connection_) return true;
    auto now = keyboards();
    readQueuedSoon();
    return !now || !now->empty();
}

void X11KeyboardPresence::watch(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
    if (!connection_) return;
    if (!onChange_) {
        notifier_.reset();
        return;
    }
    if (notifier_) return;
    known_ = keyboards().value_or(std::set<xcb_input_device_id_t>{});
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_.get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
    readQueuedSoon();
}

std::optional<std::set<xcb_input_device_id_t>> X11KeyboardPresence::keyboards() {
    xcb_connection_t* c = connection_.get();
    Reply<xcb_input_xi_query_device_reply_t> devices{
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr)};
    if (!devices) return std::nullopt;
    std::set<xcb_input_device_id_t> found;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem > 0;
         xcb_input_xi_device_info_next(&it)) {
        const auto* device = it.data;
        if (device->type != XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD || !device->enabled) continue;
        std::string_view name(xcb_input_xi_device_info_name(device),
                              static_cast<std::size_t>(xcb_input_xi_device_info_name_length(device)));
        if (!isSystemButton(name) && !xtest_->contains(device->deviceid)) found.insert(device->deviceid);
    }
    return found;
}

void X11KeyboardPresence::readEvents() {
    xcb_connection_t* c = connection_.get();
    bool changed = false;
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        if ((event->response_type & 0x7F) != XCB_GE_GENERIC) continue;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
        changed = changed || (generic->extension == opcode_ && generic->event_type == XCB_INPUT_HIERARCHY);
    }
    if (xcb_connection_has_error(c)) {
        logger().warn("lost the X server; no longer watching the keyboards");
        notifier_.reset();
        connection_.reset();
        xtest_.reset();
        return;
    }
    if (!changed) return;
    // A device id may come back as another device.
    xtest_->forget();
    auto now = keyboards();
    readQueuedSoon();
    if (!now || *now == known_) return;
    known_ = std::move(*now);
    logger().info("{} keyboard{} attached", known_.size(), known_.size() == 1 ? "" : "s");
    if (onChange_) onChange_();
}

void X11KeyboardPresence::readQueuedSoon() {
    if (notifier_) QTimer::singleShot(0, notifier_.get(), [this] { readEvents(); });
}

}  // namespace mirl::platform::x11
