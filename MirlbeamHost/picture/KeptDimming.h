#pragma once
// Keeps dimmed screens dim while the screen layout changes. Adding or removing the invisible display
// can reset every screen's gamma ramp to its default, lighting up a screen that was turned down; so
// the ramps of dimmed screens are read before the change and put back while it runs and a little
// after.
//
// Threads: `keep` runs the change on the caller's thread (the fitter's queue) while a short-lived
// queue of its own puts the ramps back; the other functions run on any thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Queue.h"
#include "platform/Displays.h"

namespace mirl::KeptDimming {

/// One screen's gamma ramp. Equal when every channel has the same length and values (a NaN never
/// equals anything).
struct Table {
    std::vector<float> red;
    std::vector<float> green;
    std::vector<float> blue;
    bool operator==(const Table&) const = default;
};
using Tables = std::map<platform::DisplayID, Table>;
using QueueFactory = std::function<std::unique_ptr<Queue>(std::string name)>;

constexpr std::size_t mostDisplays = 16;
constexpr std::size_t smallestTable = 2;
/// A screen counts as dimmed when even full white comes out below this fraction.
constexpr float dimmedBelow = 0.97F;
constexpr Duration tickInterval = std::chrono::milliseconds(30);
/// The ramps are kept at most this long after the start, even while the change still runs.
constexpr Duration longestKeeping = std::chrono::seconds(20);
/// After the change returned, they are kept this long.
constexpr Duration keepingAfterChange = std::chrono::seconds(3);

/// The ramps of the screens online now, the invisible display left out.
Tables readGammaTables(platform::Displays& displays);
Tables dimmed(const Tables& tables);
/// Puts back each kept ramp that differs from the screen's current one; screens gone offline, and
/// the invisible display, are not touched.
void reapplyGammaTables(platform::Displays& displays, const Tables& kept);

namespace detail {
/// One change's keeping: its ramps, its queue and the times that end it.
class Keeping;
std::shared_ptr<Keeping> start(platform::Displays& displays, const QueueFactory& makeQueue, Tables kept);
void changeReturned(const std::shared_ptr<Keeping>& keeping);
}  // namespace detail

/// Runs `change` on this thread and returns its result, keeping the dimmed screens dim meanwhile.
template <class Change>
auto keep(platform::Displays& displays, const QueueFactory& makeQueue, Change&& change)
    -> decltype(change()) {
    auto kept = dimmed(readGammaTables(displays));
    if (kept.empty()) return change();
    auto keeping = detail::start(displays, makeQueue, std::move(kept));
    struct Returned {
        std::shared_ptr<detail::Keeping>& keeping;
        ~Returned() { detail::changeReturned(keeping); }
    } returned{keeping};
    return change();
}

}  // namespace mirl::KeptDimming
