// Scrolls of the phone's finger and wheel steps of a desktop viewer. While a gesture lasts the cursor
// is parked on the scrolled point, since X11 scrolls whatever lies under the pointer, and it goes
// back 0.15 s after the last step. X11 has no smooth scrolling and no phases: the poster sums the
// pixels into wheel clicks.

#include <algorithm>
#include <cmath>
#include <utility>

#include "MirlbeamHost/input/InputInjector.h"
#include "kit/base/Log.h"

namespace mirl {

namespace {

bool startsGesture(std::uint8_t phase) {
    return (phase & (WheelStep::began | WheelStep::mayBegin)) != 0;
}
bool endsGesture(std::uint8_t bits) {
    return (bits & (WheelStep::ended | WheelStep::cancelled)) != 0;
}

}  // namespace

void InputInjector::scroll(Scroll step, Stream stream) {
    postInTurn([this, step, stream = std::move(stream)] { scrollNow(step, stream); });
}

void InputInjector::wheel(WheelStep step, Stream stream) {
    postInTurn([this, step, stream = std::move(stream)] { wheelNow(step, stream); });
}

void InputInjector::postPixels(const Rect& window, double dx, double dy) {
    double x = scrollRemainder_.x + window.width * dx;
    double y = scrollRemainder_.y + window.height * dy;
    double wholeX = std::trunc(x);
    double wholeY = std::trunc(y);
    scrollRemainder_ = {x - wholeX, y - wholeY};
    // One step scrolls at most a page of the window, which takes a few dozen wheel clicks: a step
    // that asks for hundreds of pages would post thousands, and hold the input queue while the app
    // works through them.
    double pageX = std::trunc(window.width), pageY = std::trunc(window.height);
    services_.poster.scrollPixels(int(std::clamp(wholeX, -pageX, pageX)),
                                  int(std::clamp(wholeY, -pageY, pageY)));
}

void InputInjector::postLines(const Rect& window, double dx, double dy) {
    // A wheel click scrolls about as far as a line, and no further than a page of the window in one step.
    auto page = [](double extent) {
        return std::max(1.0, std::ceil(extent / platform::InputPoster::pixelsPerClick));
    };
    // Halves away from zero, as `std::round` does.
    double across = std::clamp(std::round(dx), -page(window.width), page(window.width));
    double down = std::clamp(std::round(dy), -page(window.height), page(window.height));
    services_.poster.scrollLines(int(across), int(down));
}

bool InputInjector::scrollLands(const WindowStream& stream) {
    // The window under the pointer takes the step, whoever drew it: one of this program's own windows
    // (an alert, the panel) or another app's that came over the shared one must not scroll. A gesture
    // that meets one goes nowhere to its end.
    auto at = services_.poster.cursorPosition();
    if (at && landsInApp(*at, stream.pid)) return true;
    if (!std::exchange(skipsGesture_, true))
        log("input").info("a scroll was dropped: another window lies over the shared one there");
    return false;
}

void InputInjector::parkCursor(Point at) {
    if (!cursorBeforeScroll_) {
        cursorBeforeScroll_ = std::exchange(cursorBeforeClick_, std::nullopt);
        if (!cursorBeforeScroll_) cursorBeforeScroll_ = services_.poster.cursorPosition();
        warp(at);
    }
    later(scrollPutBackDelay, [this, token = ++scrollPauses_] { scrollPauseEnded(token); });
}

void InputInjector::scrollPauseEnded(int token) {
    if (token != scrollPauses_ || !cursorBeforeScroll_) return;
    services_.sleep(putBackPause);
    warp(*cursorBeforeScroll_);
    cursorBeforeScroll_.reset();
}

void InputInjector::scrollNow(const Scroll& step, const Stream& stream) {
    switch (step.phase) {
        case Scroll::Phase::began: {
            auto mapped = target(step.at, stream);
            if (!mapped) return;
            restoreCursorNow();
            pointer_.start();
            skipsGesture_ = pointer_.movedWithin(yieldWindow);
            if (skipsGesture_) return;
            focus(stream);
            parkCursor(mapped->screen);
            return;
        }
        case Scroll::Phase::changed: {
            if (skipsGesture_) return;
            double dx = step.dx, dy = step.dy;
            // Also false for a step that is not a number.
            if (!(std::abs(dx) < scrollStepLimit && std::abs(dy) < scrollStepLimit)) return;
            auto mapped = target(step.at, stream);
            if (!mapped) return;
            double x = scrollRemainder_.x + mapped->window.width * dx;
            double y = scrollRemainder_.y + mapped->window.height * dy;
            if (std::trunc(x) == 0 && std::trunc(y) == 0) {
                scrollRemainder_ = {x, y};
                return;
            }
            parkCursor(mapped->screen);
            if (scrollLands(*stream)) postPixels(mapped->window, dx, dy);
            return;
        }
        case Scroll::Phase::ended:
            restoreCursorNow();
            scrollRemainder_ = {};
            services_.poster.endScroll();
            return;
    }
}

void InputInjector::wheelNow(const WheelStep& step, const Stream& stream) {
    double dx = step.dx, dy = step.dy;
    if (!(std::abs(dx) < wheelStepLimit && std::abs(dy) < wheelStepLimit)) return;
    auto mapped = target(step.at, stream);
    if (!mapped) return;
    TimePoint now = queue_.clock().now();
    bool start = false;
    if (startsGesture(step.phase)) {
        start = true;
    } else if (step.phase == 0 && step.momentum == 0) {
        start = !lastWheel_ || now - *lastWheel_ > wheelGestureGap;
    }
    lastWheel_ = now;
    if (start) {
        endDragNow();
        pointer_.start();
        skipsGesture_ = pointer_.movedWithin(yieldWindow);
        if (!skipsGesture_) focus(stream);
    }
    if (skipsGesture_) return;
    if (!hoverWas_) parkCursor(mapped->screen);
    if (!scrollLands(*stream)) return;
    if (step.inLines) {
        postLines(mapped->window, dx, dy);
    } else {
        postPixels(mapped->window, dx, dy);
    }
    if (endsGesture(step.momentum) || (step.momentum == 0 && endsGesture(step.phase))) {
        scrollRemainder_ = {};
        services_.poster.endScroll();
    }
}

}  // namespace mirl
