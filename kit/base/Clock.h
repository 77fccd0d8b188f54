#pragma once
// Monotonic time, injected so that tests can move it by hand.

#include <chrono>
#include <functional>
#include <thread>

namespace mirl {

/// Seconds as a floating-point count, the unit in which pacing and timeouts are reasoned about.
using Seconds = std::chrono::duration<double>;
using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;

using namespace std::chrono_literals;

class Clock {
  public:
    virtual ~Clock() = default;
    /// The current time; never goes back. Callable from any thread.
    virtual TimePoint now() const = 0;

    /// `now()` as seconds since the clock's epoch (the system's uptime for the real clock).
    double uptime() const { return Seconds(now().time_since_epoch()).count(); }
};

/// The system's monotonic clock.
class SystemClock final : public Clock {
  public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    static SystemClock& shared();
};

/// Blocks the calling thread for a while. Code that waits in fixed steps takes one, so that tests can
/// pass one that moves a manual clock instead of sleeping.
using SleepFunction = std::function<void(Duration)>;

/// Sleeps for real.
inline SleepFunction threadSleep() {
    return [](Duration d) { std::this_thread::sleep_for(d); };
}

}  // namespace mirl
