/*
 * Keeps displays dimmed through gamma tables from losing that dimming while the display setup
 * changes. readGammaTables and dimmed choose the tables to keep, and start hands them to a Keeping
 * that puts them back at intervals on its own queue. The caller reports through changeReturned
 * that the change is over, after which the ticks run on for a set time and stop.
 */
#include "MirlbeamHost/picture/KeptDimming.h"

#include <algorithm>
#include <thread>

#include "MirlbeamHost/picture/RetinaDisplay.h"
#include "kit/base/Log.h"

namespace mirl::KeptDimming {

Tables readGammaTables(platform::Displays& displays) {
    Tables tables;
    auto online = displays.online();
    if (online.size() > mostDisplays) online.resize(mostDisplays);
    for (auto id : online) {
        if (displays.vendor(id) == RetinaDisplay::vendor) continue;
        if (displays.gammaSize(id) < smallestTable) continue;
        auto ramp = displays.gamma(id);
        if (!ramp) continue;
        // The channels are cut to their shortest length so that they agree, as reapplyGammaTables
        // compares and writes whole tables.
        auto entries = std::min({ramp->red.size(), ramp->green.size(), ramp->blue.size()});
        if (entries < smallestTable) continue;
        ramp->red.resize(entries);
        ramp->green.resize(entries);
        ramp->blue.resize(entries);
        tables.emplace(id, Table{std::move(ramp->red), std::move(ramp->green), std::move(ramp->blue)});
    }
    return tables;
}

Tables dimmed(const Tables& tables) {
    Tables result;
    for (const auto& [id, table] : tables) {
        // The last entry is the output for the brightest input. Peaks of 0.4, 0.5 and 0.3 are
        // judged by 0.5, so one bright channel is enough to leave a display out.
        if (std::max({table.red.back(), table.green.back(), table.blue.back()}) < dimmedBelow) {
            result.emplace(id, table);
        }
    }
    return result;
}

void reapplyGammaTables(platform::Displays& displays, const Tables& kept) {
    auto current = readGammaTables(displays);
    for (const auto& [id, table] : kept) {
        auto now = current.find(id);
        // Displays that are gone or unreadable are passed over, and a table that still matches is
        // not written again.
        if (now == current.end() || now->second == table) continue;
        displays.setGamma(id, platform::GammaRamp{table.red, table.green, table.blue});
    }
}

namespace detail {

// Each pending tick holds a shared pointer to the object, so the keeping runs on even if the
// caller drops its own.
class Keeping : public std::enable_shared_from_this<Keeping> {
  public:
    // start_ reads the clock through queue_, so queue_ must stay declared before it: members are
    // initialised in declaration order.
    Keeping(platform::Displays& displays, std::unique_ptr<Queue> queue, Tables kept)
        : displays_(displays),
          queue_(std::move(queue)),
          kept_(std::move(kept)),
          start_(queue_->clock().now()) {}

    Keeping(const Keeping&) = delete;
    Keeping& operator=(const Keeping&) = delete;
    // The last tick lets go of the keeping on its own queue, which cannot be destroyed from its own
    // thread: another thread does it once that tick has returned.
    ~Keeping() {
        if (queue_->isCurrent())
            std::thread([queue = std::move(queue_)]() mutable { queue.reset(); }).detach();
    }

    void begin() {
        // shared_from_this needs an owning shared_ptr, so this cannot move into the constructor.
        queue_->async([self = shared_from_this()] { self->tick(); });
    }

    void changeReturned() {
        // end_ is shared between the caller's thread and the queue, hence the lock. A second call
        // moves the end later, though longestKeeping still applies.
        std::lock_guard guard(endLock_);
        end_ = queue_->clock().now();
    }

  private:
    // On the keeping's own queue, every tick interval until one of the two ends has passed.
    void tick() {
        // Tables are put back before the time is checked, so the final tick restores them too.
        reapplyGammaTables(displays_, kept_);
        auto now = queue_->clock().now();
        std::optional<TimePoint> end;
        {
            std::lock_guard guard(endLock_);
            end = end_;
        }
        // longestKeeping ends the ticks even if changeReturned is never called. Returning without
        // a new tick gives up the queue's hold on the object.
        if (now - start_ > longestKeeping || (end && now - *end > keepingAfterChange)) {
            return;
        }
        queue_->after(tickInterval, [self = shared_from_this()] { self->tick(); });
    }

    // Held by reference, so it must outlive the last tick, not just the caller's pointer.
    platform::Displays& displays_;
    std::unique_ptr<Queue> queue_;
    const Tables kept_;
    const TimePoint start_;
    std::mutex endLock_;
    std::optional<TimePoint> end_;
};

std::shared_ptr<Keeping> start(platform::Displays& displays, const QueueFactory& makeQueue, Tables kept) {
    log("display").info("keeping the dimming of {} display(s) during a display change", kept.size());
    auto keeping = std::make_shared<Keeping>(displays, makeQueue("mirlbeam.dimming"), std::move(kept));
    keeping->begin();
    return keeping;
}

void changeReturned(const std::shared_ptr<Keeping>& keeping) {
    keeping->changeReturned();
}

}  // namespace detail
}  // namespace mirl::KeptDimming
