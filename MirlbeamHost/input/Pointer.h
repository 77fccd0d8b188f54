#pragma once
// The watch of the person's own mouse: when it last moved, clicked or scrolled, so that injected
// gestures give way to the person at the computer.
//
// Threads: `start` and `movedWithin` on any thread; the watch reports on its own thread, and
// `onPersonsMouse` runs there, after the time was noted. The watch may outlive this object: what it
// reports to is shared with it, and nothing is called once this object is gone.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "kit/base/Clock.h"
#include "platform/PointerWatch.h"

namespace mirl {

class Pointer {
  public:
    Pointer(platform::PointerWatch& watch, const Clock& clock);
    ~Pointer() { setOnPersonsMouse(nullptr); }
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    /// Called on the watch's thread after each of the person's mouse events.
    void setOnPersonsMouse(std::function<void()> callback);
    /// Starts the watch once; every gesture that may move the cursor calls it first.
    void start();
    /// The person's mouse moved less than `span` ago. Never moved counts as long ago.
    bool movedWithin(Duration span) const;

  private:
    struct Shared {
        const Clock& clock;
        std::mutex lock;  ///< Guards the two below, held only to read or write them and to call.
        std::optional<TimePoint> lastMoved;
        std::function<void()> onPersonsMouse;
        void personsMouseEvent();
    };

    platform::PointerWatch& watch_;
    std::shared_ptr<Shared> shared_;
    std::once_flag started_;
};

}  // namespace mirl
