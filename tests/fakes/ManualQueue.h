#pragma once
// A queue and clock that move only when a test says so: a ten-minute wait takes no time at all.

#include <initializer_list>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "kit/base/Queue.h"

namespace mirl::test {

class ManualClock final : public Clock {
  public:
    TimePoint now() const override { return now_; }
    void set(TimePoint t) { now_ = t; }

  private:
    // Far from zero, as the real uptime is, so that rules keyed to "more than N s since 0" behave alike.
    TimePoint now_ = TimePoint(std::chrono::hours(100));
};

/// Runs nothing by itself. `runReady` runs what is due now; `advance` moves the clock, running each
/// timed task at its own time. Single-threaded: every call counts as being on the queue.
class ManualQueue final : public Queue {
  public:
    ManualQueue() = default;
    /// A queue that keeps time by `shared`, as several queues of one program do.
    explicit ManualQueue(ManualClock& shared) : shared_(&shared) {}

    void async(Task task) override { tasks_.emplace(std::pair(clock().now(), next_++), std::move(task)); }
    void after(Duration delay, Task task) override {
        tasks_.emplace(std::pair(clock().now() + delay, next_++), std::move(task));
    }
    void sync(Task task) override { task(); }
    bool isCurrent() const override { return true; }
    const Clock& clock() const override { return shared_ ? *shared_ : clock_; }
    const std::string& name() const override { return name_; }

    /// Runs every task that is due, including those that the tasks post; returns how many ran.
    int runReady() { return runUntil(manualClock().now()); }
    int advance(Duration by) { return runUntil(manualClock().now() + by); }
    std::size_t pending() const { return tasks_.size(); }
    /// When the next task is due; nothing when none waits.
    std::optional<TimePoint> nextDue() const {
        if (tasks_.empty()) return std::nullopt;
        return tasks_.begin()->first.first;
    }
    ManualClock& manualClock() { return shared_ ? *shared_ : clock_; }

  private:
    int runUntil(TimePoint until) {
        int ran = 0;
        auto& clock = manualClock();
        while (!tasks_.empty() && tasks_.begin()->first.first <= until) {
            auto node = tasks_.extract(tasks_.begin());
            if (node.key().first > clock.now()) clock.set(node.key().first);
            node.mapped()();
            ++ran;
        }
        if (until > clock.now()) clock.set(until);
        return ran;
    }

    ManualClock clock_;
    ManualClock* shared_ = nullptr;
    std::multimap<std::pair<TimePoint, std::uint64_t>, Task> tasks_;
    std::uint64_t next_ = 0;
    std::string name_ = "manual";
};

/// Several queues of one program that keep time by one clock, run together as its threads would.
class ManualQueues {
  public:
    ManualQueues(ManualClock& clock, std::initializer_list<ManualQueue*> queues)
        : clock_(clock), queues_(queues) {}

    /// Runs what is due on every queue, until nothing is.
    void run() {
        for (bool ran = true; ran;) {
            ran = false;
            for (auto* queue : queues_) ran = queue->runReady() > 0 || ran;
        }
    }
    /// Moves the clock on, running each queue's tasks at their times.
    void advance(Duration by) {
        TimePoint end = clock_.now() + by;
        for (;;) {
            run();
            std::optional<TimePoint> next;
            for (auto* queue : queues_)
                if (auto due = queue->nextDue(); due && (!next || *due < *next)) next = due;
            if (!next || *next > end) break;
            if (*next > clock_.now()) clock_.set(*next);
        }
        clock_.set(end);
        run();
    }

  private:
    ManualClock& clock_;
    std::vector<ManualQueue*> queues_;
};

}  // namespace mirl::test
