#pragma once
// A queue and clock that move only when a test says so: a ten-minute wait takes no time at all.

#include <poll.h>

#include <algorithm>
#include <functional>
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

/// Runs nothing by itself. `runReady` runs what is due now, and the watches of descriptors that can be
/// read; `advance` moves the clock, running each timed task at its own time. Single-threaded: every
/// call counts as being on the queue. Only descriptors are real: `waitFor` waits for them, in real
/// time, while the clock stands still.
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
    std::unique_ptr<ReadWatch> watchReadable(int fd, Task ready) override {
        auto watch = std::make_unique<Watch>(*this);
        watches_.push_back({watch.get(), fd, std::make_shared<Task>(std::move(ready))});
        return watch;
    }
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

    /// Runs what is ready, waiting for watched descriptors, until `done` holds; false when it still
    /// does not after `patience` of real time.
    bool waitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds patience = std::chrono::seconds(20)) {
        auto giveUp = std::chrono::steady_clock::now() + patience;
        for (;;) {
            runReady();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > giveUp) return false;
            pollWatches(10);
        }
    }

  private:
    class Watch final : public ReadWatch {
      public:
        explicit Watch(ManualQueue& queue) : queue_(queue) {}
        ~Watch() override {
            std::erase_if(queue_.watches_, [this](const auto& w) { return w.owner == this; });
        }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

      private:
        ManualQueue& queue_;
    };
    struct Watched {
        Watch* owner;
        int fd;
        std::shared_ptr<Task> ready;
    };

    /// Runs the watches whose descriptors can be read, after waiting up to `milliseconds` for one.
    int pollWatches(int milliseconds) {
        if (watches_.empty()) return 0;
        std::vector<pollfd> fds;
        for (const auto& w : watches_) fds.push_back({w.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), milliseconds) <= 0) return 0;
        std::vector<std::pair<Watch*, std::shared_ptr<Task>>> due;
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents != 0) due.emplace_back(watches_[i].owner, watches_[i].ready);
        int ran = 0;
        for (auto& [owner, ready] : due) {
            // A handler may end another's watch; that one must not run.
            if (std::ranges::none_of(watches_, [&](const auto& w) { return w.owner == owner; })) continue;
            (*ready)();
            ++ran;
        }
        return ran;
    }

    int runUntil(TimePoint until) {
        int ran = 0;
        auto& clock = manualClock();
        for (bool more = true; more;) {
            more = false;
            while (!tasks_.empty() && tasks_.begin()->first.first <= until) {
                auto node = tasks_.extract(tasks_.begin());
                if (node.key().first > clock.now()) clock.set(node.key().first);
                node.mapped()();
                ++ran;
            }
            if (int watched = pollWatches(0); watched > 0) {
                ran += watched;
                more = true;
            }
        }
        if (until > clock.now()) clock.set(until);
        return ran;
    }

    ManualClock clock_;
    ManualClock* shared_ = nullptr;
    std::multimap<std::pair<TimePoint, std::uint64_t>, Task> tasks_;
    std::uint64_t next_ = 0;
    std::vector<Watched> watches_;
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
