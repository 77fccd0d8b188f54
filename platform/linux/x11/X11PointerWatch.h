#pragma once
// The person's mouse, from XInput 2's raw events on the root window: every motion, button press and
// wheel step of a device that is not XTEST's, whoever holds a grab. Input that XTEST posts (ours, or
// any other program's) comes from a device with the "XTEST Device" property and is left out.
//
// Threads: `start` from any thread; it returns once the server sends the events, one round trip.
// A thread of its own, with a connection of its own, then waits for them and calls back on it. Destruction
// wakes and ends it; it never hangs on the server. Without a server, or one without XInput 2, the thread ends
// at once and nothing is reported.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/PointerWatch.h"
#include "platform/linux/WakeSignal.h"
#include "platform/linux/x11/Xcb.h"

namespace mirl::platform::x11 {

class X11PointerWatch final : public PointerWatch {
  public:
    /// Watches `display` (":N"; `$DISPLAY` when empty).
    explicit X11PointerWatch(std::string display = {});
    ~X11PointerWatch() override;
    X11PointerWatch(const X11PointerWatch&) = delete;
    X11PointerWatch& operator=(const X11PointerWatch&) = delete;

    void start(std::function<void()> onPersonsMouse) override;

  private:
    struct Listening {
        Connection connection;
        std::uint8_t opcode = 0;
    };
    /// A connection that receives the raw events; nothing without a server with XInput 2.
    static std::optional<Listening> listen(const std::string& display);
    void watch(xcb_connection_t* connection, std::uint8_t opcode,
               const std::function<void()>& onPersonsMouse) const;

    std::string display_;
    /// Written once to wake the thread for its end.
    WakeSignal wake_;
    std::once_flag started_;
    std::thread thread_;
};

}  // namespace mirl::platform::x11
