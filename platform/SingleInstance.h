#pragma once
// One running copy of the program per user and display. A second start hands over to the first and
// ends; the first is told, so that it can show itself.
//
// Threads: the main thread, after the application object exists.

#include <functional>

namespace mirl::platform {

class SingleInstance {
  public:
    virtual ~SingleInstance() = default;
    /// True when this process is the one copy; `onAnotherStart` then runs on the main thread each
    /// time the program is started again. False when another copy runs and was told.
    virtual bool claim(std::function<void()> onAnotherStart) = 0;
    /// Stops being the one copy, so that a copy started now takes over; `claim` may follow again.
    virtual void release() = 0;
};

}  // namespace mirl::platform
