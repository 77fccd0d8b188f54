#pragma once
// Keeps a slow job to one run at a time, for requests that may come far faster than it runs: a
// request while it runs asks for one more run after it, however many came meanwhile. A device can
// send thousands of requests a second, and a run queued for each would hold up the work behind them
// for minutes.
//
// Threads: one queue; nothing here is locked.

#include <utility>

namespace mirl {

class OneAtATime {
  public:
    /// Whether a run starts now; false when one is under way, which then owes one more after it.
    bool start() {
        if (running_) {
            owed_ = true;
            return false;
        }
        running_ = true;
        return true;
    }
    /// Ends a run; true when another was asked for meanwhile and starts now.
    bool finish() {
        running_ = std::exchange(owed_, false);
        return running_;
    }

  private:
    bool running_ = false;
    bool owed_ = false;
};

}  // namespace mirl
