#pragma once
// Asks a window's app whether it has read every event sent to it so far: the window manager's ping,
// which the app answers from its event loop, so after everything queued before it.
//
// It talks over a connection of its own, so that the answers, which arrive as events on the root
// window, reach no one else's queue. A reader thread takes them in as they come, also after the one
// who asked stopped waiting: an app that let a ping go unanswered (stopped, or busy for seconds) is
// silent until that answer comes, and while it is silent a ping fails at once instead of waiting
// again for an app that is known not to answer.
//
// Threads: any; `ping` blocks its caller only. The reader runs from construction to destruction.

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/x11/Xcb.h"

namespace mirl::platform::x11 {

class AppPing {
  public:
    /// Connects to `display` (":N"; `$DISPLAY` when empty). Without a server every wait fails.
    explicit AppPing(const std::string& display);
    ~AppPing();
    AppPing(const AppPing&) = delete;
    AppPing& operator=(const AppPing&) = delete;

    /// Whether `window` says that it answers pings.
    bool answers(xcb_window_t window);
    /// Pings `window` and waits at most `timeout` for its answer; false without one. A silent window
    /// is not pinged again: false at once.
    bool ping(xcb_window_t window, std::chrono::milliseconds timeout);
    /// Whether the app of `window` let a ping go unanswered and has not answered it since.
    bool isSilent(xcb_window_t window);

  private:
    /// The last ping of a window that has not been answered yet.
    struct Unanswered {
        std::uint32_t serial = 0;
        bool missed = false;  ///< Its wait timed out: the window is silent.
    };

    void read();
    /// Takes in the events that have arrived; with `lock_` held.
    void take(xcb_generic_event_t& event);
    void takeQueued();

    Connection connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t protocols_ = 0;
    xcb_atom_t ping_ = 0;
    /// Wakes the reader to end it.
    int wake_ = -1;

    std::mutex lock_;
    std::condition_variable answered_;
    /// Stands in the ping's time field, which the answer repeats: it tells this ping's answer apart.
    std::uint32_t serial_ = 1;
    std::map<xcb_window_t, Unanswered> unanswered_;
    std::thread reader_;
};

}  // namespace mirl::platform::x11
