#pragma once
// Whether a keyboard of the person's is attached, from XInput 2: an enabled slave keyboard that is not
// an XTEST device, nor one of the buttons that the firmware reports as keys (power, sleep, lid).
//
// Threads: the main thread, whose event loop delivers the server's hierarchy changes through a
// socket notifier on a connection of this object's own. `hasKeyboard` asks the server, a quick round
// trip. `onChange` runs when the set of keyboards changed: one plugged in, pulled out, enabled or
// disabled. Without a server, or one without XInput 2, a keyboard counts as present (logged once) and
// nothing is reported; a server that goes away ends the watch.

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/KeyboardPresence.h"
#include "platform/linux/x11/Xcb.h"
#include "platform/linux/x11/XtestDevices.h"

class QSocketNotifier;

namespace mirl::platform::x11 {

class X11KeyboardPresence final : public KeyboardPresence {
  public:
    /// `display`: ":N", or the `DISPLAY` variable's when empty.
    explicit X11KeyboardPresence(const std::string& display = {});
    ~X11KeyboardPresence() override;
    X11KeyboardPresence(const X11KeyboardPresence&) = delete;
    X11KeyboardPresence& operator=(const X11KeyboardPresence&) = delete;

    bool hasKeyboard() override;
    void watch(std::function<void()> onChange) override;

  private:
    /// The device ids of the person's keyboards now; nothing when the server does not answer.
    std::optional<std::set<xcb_input_device_id_t>> keyboards();
    void readEvents();
    /// Replies can bring events into XCB's queue, which the socket will not announce again.
    void readQueuedSoon();

    Connection connection_;
    std::uint8_t opcode_ = 0;
    std::unique_ptr<XtestDevices> xtest_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::set<xcb_input_device_id_t> known_;
    std::function<void()> onChange_;
};

}  // namespace mirl::platform::x11
