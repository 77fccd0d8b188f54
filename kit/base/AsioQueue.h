#pragma once
// A serial queue with a thread of its own, on which Asio's sockets and timers run too.

#include <asio/io_context.hpp>
#include <atomic>
#include <thread>

#include "kit/base/Queue.h"

namespace mirl {

class AsioQueue final : public Queue {
  public:
    /// Starts the queue's thread, named after the queue. The name's last 15 bytes name the thread.
    explicit AsioQueue(std::string name);
    /// Stops the thread after the task that runs now; tasks still waiting are dropped.
    ~AsioQueue() override;
    /// The same as destruction, for owners whose objects on this queue must not hear from it any more.
    /// Never call it from the queue itself. Idempotent.
    void stop();

    void async(Task task) override;
    void after(Duration delay, Task task) override;
    /// Returns without running `task` when the queue stops before it ran.
    void sync(Task task) override;
    bool isCurrent() const override;
    std::unique_ptr<ReadWatch> watchReadable(int fd, Task ready) override;
    const Clock& clock() const override { return SystemClock::shared(); }
    const std::string& name() const override { return name_; }

    /// For sockets and timers that deliver their completions on this queue.
    asio::io_context& context() { return context_; }

  private:
    static constexpr Duration stopCheckInterval = 50ms;

    std::string name_;
    std::atomic<bool> stopped_{false};
    mutable asio::io_context context_{1};
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::thread thread_;
};

}  // namespace mirl
