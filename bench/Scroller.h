#pragma once
// The host's window of text scrolling continuously: a line each step, or, when the app draws slower
// than that, as soon as it drew the last line, so that no scrolls queue up behind it. Notes when each
// number first showed in the window itself, the time the viewer's copy is measured from.
//
// Threads: the bench's; `step` is called in its loop, as often as it can.

#include <map>
#include <optional>

#include "bench/Measure.h"
#include "bench/TwoPrograms.h"

namespace mirl::bench {

class Scroller {
  public:
    Scroller(const TextWindow& window, Duration step) : window_(window), step_(step) {}

    void step() {
        auto now = Clock::now();
        auto shown = window_.drawn->read();
        if (shown && window_.owns(*shown) && !drawnAt_.contains(*shown)) {
            drawnAt_[*shown] = now;
            lastDrawn_ = now;
        }
        bool drewLast = !asked_ || (shown && *shown >= *asked_);
        if (drewLast && shown && now - lastAsked_ >= step_) {
            window_.app.command("scroll");
            asked_ = *shown + 1;
            lastAsked_ = now;
        }
    }

    /// When the window first showed `stamp`, if it was seen.
    std::optional<Clock::time_point> drawnAt(int stamp) const {
        auto found = drawnAt_.find(stamp);
        if (found == drawnAt_.end()) return std::nullopt;
        return found->second;
    }
    /// When the window last showed a new number.
    Clock::time_point lastDrawn() const { return lastDrawn_; }
    /// Numbers the window showed.
    std::size_t drawn() const { return drawnAt_.size(); }

  private:
    const TextWindow& window_;
    Duration step_;
    std::map<int, Clock::time_point> drawnAt_;
    std::optional<int> asked_;
    Clock::time_point lastAsked_{}, lastDrawn_{};
};

}  // namespace mirl::bench
