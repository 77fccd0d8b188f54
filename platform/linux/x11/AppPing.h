#pragma once
// Asks a window's app whether it has read every event sent to it so far: the window manager's ping,
// which the app answers from its event loop, so after everything queued before it.
//
// It talks over a connection of its own, so that the answers, which arrive as events on the root
// window, reach no one else's queue. It listens only while it waits.
//
// Threads: one at a time. A window that vanished or never answers is a false wait after the time-out.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/linux/x11/Xcb.h"

namespace mirl::platform::x11 {

class AppPing {
  public:
    /// Connects to `display` (":N"; `$DISPLAY` when empty). Without a server every wait fails.
    explicit AppPing(const std::string& display);

    /// Whether `window` says that it answers pings.
    bool answers(xcb_window_t window);
    /// Pings `window` and waits at most `timeout` for its answer; false without one.
    bool ping(xcb_window_t window, std::chrono::milliseconds timeout);

  private:
    bool awaitAnswer(xcb_window_t window, std::uint32_t serial, std::chrono::milliseconds timeout);
    void listen(bool on);

    Connection connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t protocols_ = 0;
    xcb_atom_t ping_ = 0;
    /// Stands in the ping's time field, which the answer repeats: it tells this ping's answer apart.
    std::uint32_t serial_ = 1;
};

}  // namespace mirl::platform::x11
