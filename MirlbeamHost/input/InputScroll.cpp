// Scrolls of the phone's finger and wheel steps of a desktop viewer. While a gesture lasts the cursor
// is parked on the scrolled point, since X11 scrolls whatever lies under the pointer, and it goes
// back 0.15 s after the last step. X11 has no smooth scrolling and no phases: the poster sums the
// pixels into wheel clicks.

#include <cmath>
#include <utility>

#include "MirlbeamHost/input/InputInjector.h"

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
    postInVisit([this, step, stream = std::move(stream)] { scrollNow(step, stream); });
}

void InputInjector::wheel(WheelStep step, Stream stream) {
    postInVisit([this, step, stream = std::move(stream)] { wheelNow(step, stream); });
}

void InputInjector::postPixels(const Rect& window, double dx, double dy) {
    double x = scrollRemainder_.x + window.width * dx;
    double y = scrollRemainder_.y + window.height * dy;
    double wholeX = std::trunc(x);
    double wholeY = std::trunc(y);
    scrollRemainder_ = {x - wholeX, y - wholeY};
    services_.poster.scrollPixels(int(wholeX), int(wholeY));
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
            gaveWay_ = pointer_.movedWithin(yieldWindow);
            if (gaveWay_) return;
            focus(stream);
            parkCursor(mapped->screen);
            return;
        }
        case Scroll::Phase::changed: {
            if (gaveWay_) return;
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
            postPixels(mapped->window, dx, dy);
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
        gaveWay_ = pointer_.movedWithin(yieldWindow);
        if (!gaveWay_) focus(stream);
    }
    if (gaveWay_) return;
    if (!hoverWas_) parkCursor(mapped->screen);
    if (step.inLines) {
        // Halves away from zero, as `std::round` does.
        services_.poster.scrollLines(int(std::round(dx)), int(std::round(dy)));
    } else {
        postPixels(mapped->window, dx, dy);
    }
    if (endsGesture(step.momentum) || (step.momentum == 0 && endsGesture(step.phase))) {
        scrollRemainder_ = {};
        services_.poster.endScroll();
    }
}

}  // namespace mirl
