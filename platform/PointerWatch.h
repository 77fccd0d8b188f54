#pragma once
// Tells when the person at the computer uses the mouse: every motion, button press and wheel step
// that did not come from the host's own `InputPoster`.
//
// Threads: `start` from any thread; the callback runs on the watch's own thread, with its own
// connection to the X server, as events arrive. The watch stops when it is destroyed.

#include <functional>

namespace mirl::platform {

class PointerWatch {
  public:
    virtual ~PointerWatch() = default;
    /// Starts watching; later calls change nothing. Without a server to watch, nothing is reported.
    virtual void start(std::function<void()> onPersonsMouse) = 0;
};

}  // namespace mirl::platform
