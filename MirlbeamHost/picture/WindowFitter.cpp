/*
 * Shapes a window to the viewport on the invisible display and holds it there. The public
 * operations run their work on the services' queue, where showNow pushes other parked windows
 * aside and then returns the window, brings back an earlier fit through refit, or works out a new
 * one in fit. fitted_ carries each window's home and last frame between these steps, the hold
 * timer and the returning code, and is saved along the way so that a later run can finish. fit and
 * place read frames back through settledFrame, because an app may settle on another size than the
 * one asked for.
 */
#include "MirlbeamHost/picture/WindowFitter.h"

#include <algorithm>
#include <cmath>

#include "MirlbeamHost/apps/WindowLookup.h"

namespace mirl {

namespace {

// The height shrinks by what the top gives up, so the bottom edge stays: y 0 and height 1000
// become y 40 and height 960.
Rect lessTopMargin(const Rect& r) {
    return {r.x, r.y + WindowFitter::topMargin, r.width, r.height - WindowFitter::topMargin};
}

}  // namespace

WindowFitter::WindowFitter(Services services)
    : services_(std::move(services)),
      retina_(std::make_shared<RetinaDisplay>(services_.displays, services_.defaults, services_.sleep)) {}

WindowFitter::~WindowFitter() = default;

const std::shared_ptr<RetinaDisplay>& WindowFitter::retina() const {
    return retina_;
}

void WindowFitter::show(platform::WindowID window, std::int32_t pid, std::optional<Size> viewport,
                        std::function<void()> done) {
    services_.queue.async(
        [alive = lifetime_([this, window, pid, viewport] { showNow(window, pid, viewport); }),
         done = std::move(done)]() mutable {
            // `done` sits outside the lifetime-wrapped part, so a caller waiting for it is
            // answered whatever that part does.
            alive();
            if (done) done();
        });
}

void WindowFitter::ensureDisplay() {
    services_.queue.async(lifetime_([this] { createDisplayIfNeeded(); }));
}

void WindowFitter::returnAll(bool keepDisplay) {
    services_.queue.async(lifetime_([this, keepDisplay] {
        returnAllFitted();
        if (!keepDisplay) removeDisplay();
    }));
}

void WindowFitter::returnWindow(platform::WindowID window) {
    services_.queue.async(lifetime_([this, window] { returnFitted(window); }));
}

void WindowFitter::recover() {
    services_.queue.async(lifetime_([this] { recoverSaved(); }));
}

void WindowFitter::returnAllNow() {
    services_.queue.sync([this] {
        // Returning comes first: it leaves the windows still on their way in returning_, and
        // removeDisplay places those again once the display is gone.
        returnAllFitted();
        removeDisplay();
    });
}

// On the fitter queue, as is everything below.
void WindowFitter::showNow(platform::WindowID window, std::int32_t pid, std::optional<Size> viewport) {
    MIRL_ASSERT_ON(services_.queue);
    // Comes before the viewport is looked at, so the other parked windows are pushed aside even
    // when this one is only returned.
    stowOthers(window);
    if (!viewport) {
        returnFitted(window);
        return;
    }
    // A viewport the device could not mean would make a window of no size, or a record that cannot
    // be saved.
    if (!std::isfinite(viewport->width) || !std::isfinite(viewport->height) || viewport->width <= 0 ||
        viewport->height <= 0) {
        return;
    }
    if (!refit(window, *viewport)) fit(window, pid, *viewport);
}

void WindowFitter::stowOthers(platform::WindowID shown) {
    for (auto& [id, record] : fitted_) {
        if (id == shown || !record.parked || record.stowed || !elements_.contains(id)) continue;
        auto display = retina_->bounds();
        if (!display) continue;
        // With the display's right edge at 3000 the window goes to x 2976. record.current keeps
        // the shown place, which is where the window belongs once it is no longer stowed.
        services_.windows.move(id, {display->maxX() - stowedVisible, record.current.minY()});
        record.stowed = true;
        save();
    }
}

// The short way for a window already fitted to this same viewport: it is moved back without being
// resized. False sends showNow on to the full fit.
bool WindowFitter::refit(platform::WindowID window, Size viewport) {
    auto it = fitted_.find(window);
    if (it == fitted_.end() || !it->second.parked || it->second.viewport != viewport ||
        !elements_.contains(window)) {
        return false;
    }
    auto display = retina_->bounds();
    if (!display) {
        createDisplay();
        display = retina_->bounds();
        if (!display) return false;
    }
    auto frame = axFrame(services_.windows, window);
    auto& record = fitted_.at(window);
    // A window whose size changed since the fit, say from 800 to 803 wide, no longer matches its
    // record and has to be fitted anew.
    if (!frame || std::abs(frame->width - record.current.width) >= nearTolerance ||
        std::abs(frame->height - record.current.height) >= nearTolerance) {
        return false;
    }
    record.current = {display->minX(), display->minY() + topMargin, record.current.width,
                      record.current.height};
    record.stowed = false;
    // A window shown again gets its full number of hold corrections back.
    record.corrections = 0;
    save();
    if (!isNear(*frame, record.current)) services_.windows.move(window, record.current.origin());
    startHoldTimer();
    return true;
}

void WindowFitter::fit(platform::WindowID window, std::int32_t pid, Size viewport) {
    if (!mayWorkWindows_) return;
    auto& windows = services_.windows;
    auto element = axWindow(windows, window, pid);
    if (!element) return;
    auto frame = axFrame(windows, *element);
    if (!frame || axBool(windows, WindowFlag::fullScreen, *element) || !windows.canResize(*element)) return;
    if (windows.isMaximised(*element)) {
        // Recorded before it changes, as it stands, so that a run that ends before the record below
        // leaves the next start a window to maximise again: the mark on the window says to.
        bool provisional = !fitted_.contains(window);
        if (provisional) {
            fitted_[window] = {
                .windowID = window, .pid = pid, .original = *frame, .current = *frame, .viewport = viewport};
            save();
        }
        windows.unmaximise(*element);
        // The read is forced because the expected size is the maximised one: a first read taken
        // before the window changed would match it and be accepted at once.
        frame = settledFrame(*element, frame->size(), true).value_or(*frame);
        // Left in place, the provisional record would be found below and make the maximised frame
        // the window's original.
        if (provisional) fitted_.erase(window);
    }
    Rect f = *frame;

    Rect home = f;
    // A window caught on its way back may stand anywhere, so its home is the target it was heading
    // for. Taking it out of returning_ also makes the return checks still queued do nothing.
    if (auto back = returning_.extract(window)) {
        home = back.mapped().target;
        save();
    }
    auto display = retina_->bounds();
    // A home on the invisible display means the desktop pulled the window there; the frame noted
    // before that display was created is used instead.
    if (auto known = homes_.find(window); display && display->intersects(home) && known != homes_.end()) {
        home = known->second.frame;
    }

    Fitted record{.windowID = window, .pid = pid, .original = home, .current = f, .viewport = viewport};
    // A window fitted again, for instance for another viewport, keeps its first home. Its stowed
    // mark and correction count start afresh.
    if (auto existing = fitted_.find(window); existing != fitted_.end()) {
        record.pid = existing->second.pid;
        record.original = existing->second.original;
        record.parked = existing->second.parked;
    }
    fitted_[window] = record;
    elements_.insert(window);
    save();

    Rect area = screenArea(f);
    if (!retina_->bounds()) createDisplay();
    if (auto parking = retina_->bounds()) {
        area = lessTopMargin(*parking);
        // Saved before the move, so that a run ending in between still leaves a record that says
        // parked.
        fitted_.at(window).parked = true;
        save();
        if (std::abs(f.x - area.x) > skipMoveWithin || std::abs(f.y - area.y) > skipMoveWithin) {
            windows.move(window, area.origin());
        }
    }

    // The largest scale that fits both ways, never above 1. A viewport of 400 by 1600 in an area
    // of 1000 by 800 gives min(0.5, 2.5, 1) = 0.5, so 200 by 800 is asked for. showNow has ruled
    // out zero sizes.
    double scale = std::min(area.height / viewport.height, std::min(area.width / viewport.width, 1.0));
    Size asked{viewport.width * scale, viewport.height * scale};
    windows.resize(window, asked);
    f = settledFrame(window, asked, false).value_or(f);

    // An app that keeps the window wider than asked gets the height that keeps the viewport's
    // proportions at that width.
    if (f.width > asked.width + widthRuleMargin) {
        // Asked for 400 by 800 but kept 500 wide, the window should be 800 * 500 / 400 = 1000
        // high, or as high as the area if that is less.
        double height = std::min(area.height, asked.height * f.width / asked.width);
        if (height > f.height + widthRuleMargin) {
            double y = std::max(area.minY(), std::min(area.maxY() - height, f.minY()));
            if (y != f.minY()) windows.move(window, {f.minX(), y});
            windows.resize(window, {f.width, height});
            f = settledFrame(window, {f.width, height}, true).value_or(f);
        }
    }
    // The top edge wins over the bottom one: for an area from 40 to 1000 and a window 1100 high,
    // min gives -100 and max brings it back to 40.
    double y = std::max(area.minY(), std::min(area.maxY() - f.height, f.minY()));
    if (y != f.minY()) {
        windows.move(window, {f.minX(), y});
        f = settledFrame(window, f.size(), true).value_or(f);
    }

    // The frame as read back, not as asked for: otherwise the hold timer would keep correcting an
    // app that settled on its own size.
    fitted_.at(window).current = f;
    save();
    startHoldTimer();
}

// Picks the display that shows the largest part of the frame, the earlier one on a tie. A frame
// that overlaps none gets the main display, and failing that its own rectangle.
Rect WindowFitter::screenArea(const Rect& frame) {
    auto& displays = services_.displays;
    std::optional<Rect> best;
    double bestArea = 0;
    auto online = displays.online();
    if (online.size() > mostDisplays) online.resize(mostDisplays);
    for (auto id : online) {
        auto rect = displays.bounds(id);
        if (!rect) continue;
        auto overlap = rect->intersection(frame);
        double area = overlap.width * overlap.height;
        if (overlap.isEmpty() || (best && area <= bestArea)) continue;
        best = rect;
        bestArea = area;
    }
    if (!best) {
        if (auto main = displays.mainDisplay()) best = displays.bounds(*main);
    }
    return lessTopMargin(best.value_or(frame));
}

// Waits until two reads in a row agree, for at most 10 reads 60 ms apart, and then returns the
// last read even if the window still moves. Two missing reads in a row end it with nothing.
// `force` rules out accepting the first read for its size alone.
std::optional<Rect> WindowFitter::settledFrame(platform::WindowID window, Size expected, bool force) {
    auto read = axFrame(services_.windows, window);
    if (!force && read && std::abs(read->width - expected.width) <= settledWithin &&
        std::abs(read->height - expected.height) <= settledWithin) {
        return read;
    }
    for (int reads = 0; reads < settleReads; ++reads) {
        services_.sleep(settleInterval);
        auto next = axFrame(services_.windows, window);
        if (!next && !read) return std::nullopt;
        if (next && read && *next == *read) return next;
        read = next;
    }
    return read;
}

bool WindowFitter::place(platform::WindowID window, const Rect& target) {
    auto& windows = services_.windows;
    for (int attempt = 0; attempt < placeAttempts; ++attempt) {
        windows.move(window, target.origin());
        settledFrame(window, target.size(), true);
        windows.resize(window, target.size());
        // Moved a second time in case the resize shifted the origin. With two settles an attempt,
        // four attempts can sleep on the queue for up to 4.8 seconds.
        windows.move(window, target.origin());
        auto frame = settledFrame(window, target.size(), true);
        if (frame && isNear(*frame, target)) return true;
    }
    return false;
}

bool WindowFitter::isNear(const Rect& a, const Rect& b) {
    return std::abs(a.x - b.x) < nearTolerance && std::abs(a.y - b.y) < nearTolerance &&
           std::abs(a.width - b.width) < nearTolerance && std::abs(a.height - b.height) < nearTolerance;
}

// One timer serves all parked windows, so calling this again is harmless; returnFitted drops the
// timer when the last record goes.
void WindowFitter::startHoldTimer() {
    if (holdTimer_ || std::ranges::none_of(fitted_, [](const auto& entry) { return entry.second.parked; }))
        return;
    holdTimer_.emplace(services_.queue, holdInterval, lifetime_([this] { holdTimerFired(); }));
}

void WindowFitter::holdTimerFired() {
    MIRL_ASSERT_ON(services_.queue);
    for (auto& [id, record] : fitted_) {
        // Counts 0 to 9 pass, so a window is put back ten times and then left where it is until a
        // new fit or refit clears the count.
        if (!record.parked || record.stowed || record.corrections > lastCorrection || !elements_.contains(id))
            continue;
        auto frame = axFrame(services_.windows, id);
        if (!frame || isNear(*frame, record.current)) continue;
        ++record.corrections;
        save();
        place(id, record.current);
    }
}

}  // namespace mirl
