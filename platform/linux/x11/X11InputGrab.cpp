#include "platform/linux/x11/X11InputGrab.h"

#include <poll.h>
#include <xcb/xinput.h>

#include <future>
#include <mutex>

#include "kit/base/Log.h"
#include "platform/linux/WakeSignal.h"
#include "platform/linux/x11/DeviceGrabs.h"
#include "platform/linux/x11/LocalInputReader.h"
#include "platform/linux/x11/XInputEvents.h"
#include "platform/linux/x11/Xcb.h"
#include "platform/linux/x11/XtestDevices.h"

namespace mirl::platform::x11 {
namespace {

constexpr std::uint32_t rawEvents =
    XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
    XCB_INPUT_XI_EVENT_MASK_HIERARCHY;

/// The raw events of every device.
constexpr EventSelection rawSelection[] = {{{XCB_INPUT_DEVICE_ALL, 1}, rawEvents}};

}  // namespace

/// One started grab: its connection, and what the caller's thread shares with the grab's own.
struct X11InputGrab::Run {
    Connection connection;
    xcb_window_t root = 0;
    std::uint8_t opcode = 0;
    WakeSignal wake;
    /// Guards what follows: `release` comes from the caller's thread.
    std::mutex lock;
    std::unique_ptr<XtestDevices> xtest;
    std::unique_ptr<DeviceGrabs> grabs;
    bool blocking = false;

    void serve(Mode mode, const OnInput& onInput, std::promise<std::optional<Mode>>& started);
    void devicesChanged();
};

X11InputGrab::X11InputGrab(std::string display) : display_(std::move(display)) {}

X11InputGrab::~X11InputGrab() {
    stop();
}

std::optional<InputGrab::Mode> X11InputGrab::start(Mode mode, OnInput onInput) {
    stop();
    auto opened = connect(display_);
    if (!opened) {
        log("block").warn("no X server to take input from");
        return std::nullopt;
    }
    run_ = std::make_unique<Run>();
    run_->connection = std::move(opened->connection);
    run_->root = opened->root;
    std::promise<std::optional<Mode>> started;
    auto answer = started.get_future();
    // The thread owns the promise: it may still be inside `set_value` when the answer is read here.
    thread_ = std::thread([run = run_.get(), mode, onInput = std::move(onInput),
                           started = std::move(started)] mutable { run->serve(mode, onInput, started); });
    auto running = answer.get();
    if (!running) stop();
    return running;
}

void X11InputGrab::release() {
    if (!run_) return;
    std::lock_guard held(run_->lock);
    run_->blocking = false;
    if (run_->grabs) run_->grabs->releaseAll();
}

void X11InputGrab::stop() {
    if (thread_.joinable()) {
        if (!run_->wake.raise()) log("block").error("could not end the input grab");
        thread_.join();
    }
    // The grabs go with their connection, which the server confirms before the connection closes.
    run_.reset();
}

void X11InputGrab::Run::serve(Mode mode, const OnInput& onInput, std::promise<std::optional<Mode>>& started) {
    xcb_connection_t* c = connection.get();
    auto xi = selectXInputEvents(c, root, rawSelection);
    if (!xi) {
        log("block").warn("the X server has no XInput 2; the person's input cannot be watched");
        started.set_value(std::nullopt);
        return;
    }
    opcode = *xi;
    LocalInputReader reader(c);
    {
        std::lock_guard held(lock);
        xtest = std::make_unique<XtestDevices>(c);
        grabs = std::make_unique<DeviceGrabs>(c, root, *xtest);
        blocking = mode == Mode::block && grabs->takeAll();
        if (!blocking) grabs->releaseAll();
    }
    if (mode == Mode::block && !blocking) log("block").warn("the person's input is watched but not blocked");
    started.set_value(blocking ? Mode::block : Mode::watch);

    for (;;) {
        while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
            if ((event->response_type & 0x7F) != XCB_GE_GENERIC) continue;
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
            if (generic->extension != opcode) continue;
            if (generic->event_type == XCB_INPUT_HIERARCHY) {
                devicesChanged();
                continue;
            }
            const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event.get());
            // Each event comes once for its device and again for the master it is attached to.
            if (raw->deviceid != raw->sourceid) continue;
            bool posted = false;
            {
                std::lock_guard held(lock);
                posted = xtest->contains(raw->sourceid);
            }
            if (posted) continue;
            if (auto input = reader.read(generic->event_type, raw->detail)) onInput(*input);
        }
        if (xcb_connection_has_error(c)) {
            log("block").warn("lost the X server; the person's input is no longer watched");
            return;
        }
        pollfd descriptors[] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake.fd(), POLLIN, 0}};
        ::poll(descriptors, 2, -1);
        if (descriptors[1].revents != 0) return;
    }
}

void X11InputGrab::Run::devicesChanged() {
    std::lock_guard held(lock);
    // A device id may come back as another device.
    xtest->forget();
    if (blocking && !grabs->takeAll()) log("block").warn("a new input device passes unblocked");
}

}  // namespace mirl::platform::x11
