// The invisible display's life, as the fitter sees it: made when a window is first fitted (or when
// the host starts listening), removed when sharing is paused or the program quits. Ordinary windows
// that the desktop pulled onto the new screen are sent back to where they were.

#include "MirlbeamHost/apps/WindowLookup.h"
#include "MirlbeamHost/picture/KeptDimming.h"
#include "MirlbeamHost/picture/WindowFitter.h"

namespace mirl {

void WindowFitter::createDisplayIfNeeded() {
    if (!retina_->bounds()) createDisplay();
}

void WindowFitter::createDisplay() {
    MIRL_ASSERT_ON(services_.queue);
    homes_ = homeFrames();
    if (!retina_->bounds()) {
        bool created =
            KeptDimming::keep(services_.displays, services_.makeQueue, [this] { return retina_->create(); });
        if (!created) return;
    }
    sendDisplacedHome();
    for (auto delay : displacedPasses)
        services_.queue.after(delay, lifetime_([this] { sendDisplacedHome(); }));
}

void WindowFitter::removeDisplay() {
    MIRL_ASSERT_ON(services_.queue);
    if (!retina_->bounds()) return;
    KeptDimming::keep(services_.displays, services_.makeQueue, [this] { retina_->remove(); });
    if (returning_.empty()) return;
    services_.sleep(removalSettle);
    for (const auto& [id, back] : returning_) {
        if (!hasArrived(back)) placeReturn(back);
    }
}

std::map<platform::WindowID, WindowFitter::Home> WindowFitter::homeFrames() {
    std::map<platform::WindowID, Home> homes;
    auto windows = services_.windows.windows();
    if (!windows) return homes;
    for (const auto& window : *windows) {
        if (!window.isOnScreen || window.layer != 0 || !window.owner) continue;
        if (window.frame.width < smallestHome || window.frame.height < smallestHome) continue;
        homes.emplace(window.id, Home{window.owner->pid, window.frame});
    }
    return homes;
}

void WindowFitter::sendDisplacedHome() {
    auto display = retina_->bounds();
    if (!display) return;
    for (const auto& [id, now] : homeFrames()) {
        if (!now.frame.intersects(*display) || fitted_.contains(id)) continue;
        auto home = homes_.find(id);
        if (home == homes_.end() || home->second.frame.intersects(*display)) continue;
        if (auto element = axWindow(services_.windows, id, now.pid)) place(*element, home->second.frame);
    }
}

}  // namespace mirl
