#pragma once
// Serial queues: every object that owns state belongs to one, and other threads post to it.

#include <functional>
#include <memory>
#include <string>

#include "kit/base/Clock.h"

namespace mirl {

using Task = std::function<void()>;

/// A queue's watch on a descriptor. It stops when destroyed, which must happen on that queue; the
/// descriptor stays open (its owner closes it after the watch is gone).
class ReadWatch {
  public:
    virtual ~ReadWatch() = default;
};

/// A serial queue: tasks run one at a time, in the order they were posted (timed tasks at their time).
/// `async` and `after` may be called from any thread. The queue's clock tells the time for `after`.
class Queue {
  public:
    virtual ~Queue() = default;

    virtual void async(Task task) = 0;
    /// Runs `task` on the queue once `delay` has passed on the queue's clock.
    virtual void after(Duration delay, Task task) = 0;
    /// Runs `task` on the queue and waits for it. Never call it from the queue itself.
    virtual void sync(Task task) = 0;
    /// True while the calling thread is running one of this queue's tasks.
    virtual bool isCurrent() const = 0;
    /// Runs `ready` on the queue whenever `fd` can be read without blocking, or has hung up or failed,
    /// until the watch is destroyed. Level-triggered: what `ready` leaves unread is reported again.
    /// Made on the queue.
    virtual std::unique_ptr<ReadWatch> watchReadable(int fd, Task ready) = 0;

    virtual const Clock& clock() const = 0;
    virtual const std::string& name() const = 0;
};

/// A repeating timer on a queue; it stops when this handle is destroyed or `cancel` is called.
/// Ticks keep to the grid of `start + n × interval`; a tick that is late by more than an interval
/// skips the ticks it missed rather than running them in a burst.
class RepeatingTimer {
  public:
    RepeatingTimer() = default;
    RepeatingTimer(Queue& queue, Duration interval, Task tick);
    RepeatingTimer(RepeatingTimer&&) noexcept = default;
    RepeatingTimer& operator=(RepeatingTimer&& other) noexcept;
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;
    ~RepeatingTimer() { cancel(); }

    void cancel();
    bool isRunning() const { return state_ != nullptr; }

  private:
    struct State;
    static void schedule(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

/// Gives callbacks a weak hold on their owner: a wrapped callback does nothing once the owner's
/// `Lifetime` is gone. Owner and callbacks must share one queue, so the check cannot race.
class Lifetime {
  public:
    template <class F>
    auto operator()(F f) const {
        return [alive = std::weak_ptr<const int>(token_), f = std::move(f)](auto&&... args) mutable {
            if (alive.lock()) f(std::forward<decltype(args)>(args)...);
        };
    }

  private:
    std::shared_ptr<const int> token_ = std::make_shared<const int>(0);
};

}  // namespace mirl

#ifdef NDEBUG
#define MIRL_ASSERT_ON(queue) ((void)0)
#else
#include <cassert>
/// Debug builds check that state is touched only from the queue that owns it.
#define MIRL_ASSERT_ON(queue) assert((queue).isCurrent())
#endif
