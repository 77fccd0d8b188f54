#include "platform/linux/x11/DeviceGrabs.h"

#include <xcb/xtest.h>

#include <thread>
#include <vector>

#include "kit/base/Log.h"
#include "platform/linux/x11/Xcb.h"

namespace mirl::platform::x11 {
namespace {

using namespace std::chrono_literals;

/// A menu or a drag holds the devices for a moment; a grab refused meanwhile is tried again.
constexpr int grabTries = 10;
constexpr auto grabRetryPause = 50ms;

/// What the grab delivers to us. The server sends the grabbing client a grabbed device's raw events
/// through the grab alone, whatever it selected on the root; the others it has us drop.
constexpr std::uint32_t grabbedEvents =
    XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE |
    XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE |
    XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;

bool bitSet(const std::uint8_t (&bits)[32], unsigned index) {
    return ((unsigned(bits[index / 8]) >> (index % 8)) & 1U) != 0;
}

void pressAndRelease(xcb_connection_t* c, xcb_window_t root, std::uint8_t down, std::uint8_t up,
                     std::uint8_t detail) {
    xcb_test_fake_input(c, down, detail, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, up, detail, XCB_CURRENT_TIME, root, 0, 0, 0);
}

}  // namespace

bool DeviceGrabs::takeAll() {
    xcb_connection_t* c = connection_;
    Reply<xcb_input_xi_query_device_reply_t> devices{
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr)};
    if (!devices) return false;
    std::vector<xcb_input_device_id_t> wanted;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem > 0;
         xcb_input_xi_device_info_next(&it)) {
        const auto* device = it.data;
        bool slave = device->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER ||
                     device->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD;
        if (slave && device->enabled && !taken_.contains(device->deviceid) &&
            !xtest_.contains(device->deviceid))
            wanted.push_back(device->deviceid);
    }
    bool all = true;
    for (auto device : wanted) all = take(device) && all;
    return all;
}

bool DeviceGrabs::take(xcb_input_device_id_t device) {
    xcb_connection_t* c = connection_;
    for (int attempt = 0; attempt < grabTries; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(grabRetryPause);
        auto cookie =
            xcb_input_xi_grab_device(c, root_, XCB_CURRENT_TIME, XCB_NONE, device, XCB_GRAB_MODE_ASYNC,
                                     XCB_GRAB_MODE_ASYNC, 0, 1, &grabbedEvents);
        Reply<xcb_input_xi_grab_device_reply_t> grabbed{xcb_input_xi_grab_device_reply(c, cookie, nullptr)};
        // No answer: the device went away meanwhile, and nothing is left to take.
        if (!grabbed) return true;
        if (grabbed->status == XCB_GRAB_STATUS_SUCCESS) {
            taken_.insert(device);
            unstick(device);
            return true;
        }
        if (grabbed->status != XCB_GRAB_STATUS_ALREADY_GRABBED && grabbed->status != XCB_GRAB_STATUS_FROZEN)
            break;
    }
    log("block").warn("could not take input device {}", device);
    return false;
}

void DeviceGrabs::unstick(xcb_input_device_id_t device) {
    xcb_connection_t* c = connection_;
    // The older request that tells a device's own keys and buttons has room for small ids only,
    // which every server gives.
    if (device > 0xFF) return;
    Reply<xcb_input_query_device_state_reply_t> state{xcb_input_query_device_state_reply(
        c, xcb_input_query_device_state(c, static_cast<std::uint8_t>(device)), nullptr)};
    if (!state) return;
    for (auto it = xcb_input_query_device_state_classes_iterator(state.get()); it.rem > 0;
         xcb_input_input_state_next(&it)) {
        if (it.data->class_id == XCB_INPUT_INPUT_CLASS_KEY) {
            const auto* keys = reinterpret_cast<const xcb_input_key_state_t*>(it.data);
            for (unsigned key = 8; key < 256; ++key)
                if (bitSet(keys->keys, key))
                    pressAndRelease(c, root_, XCB_KEY_PRESS, XCB_KEY_RELEASE, static_cast<std::uint8_t>(key));
        } else if (it.data->class_id == XCB_INPUT_INPUT_CLASS_BUTTON) {
            const auto* buttons = reinterpret_cast<const xcb_input_button_state_t*>(it.data);
            for (unsigned button = 1; button < 256; ++button)
                if (bitSet(buttons->buttons, button))
                    pressAndRelease(c, root_, XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE,
                                    static_cast<std::uint8_t>(button));
        }
    }
    xcb_flush(c);
}

void DeviceGrabs::releaseAll() {
    if (taken_.empty()) return;
    xcb_connection_t* c = connection_;
    for (auto device : taken_) xcb_input_xi_ungrab_device(c, XCB_CURRENT_TIME, device);
    taken_.clear();
    // A round trip: the devices are the apps' again once it answers.
    Reply<xcb_get_input_focus_reply_t> synced{xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)};
}

}  // namespace mirl::platform::x11
