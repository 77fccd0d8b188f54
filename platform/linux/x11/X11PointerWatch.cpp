#include "platform/linux/x11/X11PointerWatch.h"

#include <poll.h>
#include <xcb/xinput.h>

#include <cstdint>

#include "platform/linux/x11/XInputEvents.h"
#include "platform/linux/x11/Xcb.h"
#include "platform/linux/x11/XtestDevices.h"

namespace mirl::platform::x11 {

namespace {

/// The events that a person's mouse makes; a wheel step is a press of buttons 4 to 7.
constexpr std::uint32_t mouseEvents =
    XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;

}  // namespace

X11PointerWatch::X11PointerWatch(std::string display) : display_(std::move(display)) {}

X11PointerWatch::~X11PointerWatch() {
    if (thread_.joinable()) {
        wake_.raise();
        thread_.join();
    }
}

void X11PointerWatch::start(std::function<void()> onPersonsMouse) {
    std::call_once(started_, [&] {
        auto opened = listen(display_);
        if (!opened) return;
        thread_ = std::thread([this, opened = std::move(*opened), callback = std::move(onPersonsMouse)] {
            watch(opened.connection.get(), opened.opcode, callback);
        });
    });
}

std::optional<X11PointerWatch::Listening> X11PointerWatch::listen(const std::string& display) {
    auto opened = connect(display);
    if (!opened) return std::nullopt;
    const EventSelection selections[] = {
        {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mouseEvents},
        {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY},
    };
    auto opcode = selectXInputEvents(opened->connection.get(), opened->root, selections);
    if (!opcode) return std::nullopt;
    return Listening{std::move(opened->connection), *opcode};
}

void X11PointerWatch::watch(xcb_connection_t* c, std::uint8_t opcode,
                            const std::function<void()>& onPersonsMouse) const {
    XtestDevices xtest(c);
    for (;;) {
        while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
            if (event->response_type != XCB_GE_GENERIC) continue;
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
            if (generic->extension != opcode) continue;
            if (generic->event_type == XCB_INPUT_HIERARCHY) {
                xtest.forget();
                continue;
            }
            const auto* raw = reinterpret_cast<const xcb_input_raw_motion_event_t*>(event.get());
            if (!xtest.contains(raw->sourceid)) onPersonsMouse();
        }
        if (xcb_connection_has_error(c)) return;
        pollfd descriptors[] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
        ::poll(descriptors, 2, -1);
        if (descriptors[1].revents != 0) return;
    }
}

}  // namespace mirl::platform::x11
