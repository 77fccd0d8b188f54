// Drags of the left button and hovers of the pointer. A drag that the device never finishes is
// released 5 s after its last step, a hover ends 30 s after its last point, and the person's own
// mouse ends both at once, so that no button stays down and the cursor goes back.

#include <algorithm>
#include <cmath>
#include <utility>

#include "MirlbeamHost/input/InputInjector.h"

namespace mirl {

namespace {

NormalizedPoint insideEdges(NormalizedPoint p) {
    auto clamp = [](float v) {
        return std::isnan(v) ? v : std::clamp(v, InputInjector::dragInset, 1 - InputInjector::dragInset);
    };
    return {clamp(p.x), clamp(p.y)};
}

}  // namespace

void InputInjector::drag(Scroll::Phase phase, NormalizedPoint point, KeyModifiers modifiers,
                         const Stream& stream) {
    MIRL_ASSERT_ON(queue_);
    auto& poster = services_.poster;
    switch (phase) {
        case Scroll::Phase::began: {
            restoreCursorNow();
            endDragNow();
            pointer_.start();
            if (pointer_.movedWithin(yieldWindow)) return;
            auto mapped = target(insideEdges(point), stream);
            if (!mapped) return;
            focus(stream);
            if (!landsInApp(mapped->screen, stream->pid)) return;
            dragging_ = Dragging{poster.cursorPosition(), mapped->screen};
            dragModifiers_ = modifiers;
            poster.moveCursor(mapped->screen);
            poster.setModifiers(dragModifiers_);
            poster.pressButton(platform::MouseButton::left, mapped->screen);
            armDragTimeout();
            return;
        }
        case Scroll::Phase::changed: {
            if (!dragging_) return;
            auto mapped = target(insideEdges(point), stream);
            if (!mapped) return;
            dragging_->last = mapped->screen;
            // With the button held, a motion is the drag.
            poster.moveCursor(mapped->screen);
            armDragTimeout();
            return;
        }
        case Scroll::Phase::ended: {
            auto mapped = target(insideEdges(point), stream);
            if (mapped && dragging_) dragging_->last = mapped->screen;
            endDragNow();
            return;
        }
    }
}

void InputInjector::endDragNow() {
    if (!dragging_) return;
    auto [pointerWas, last] = *dragging_;
    dragging_.reset();
    services_.poster.releaseButton(platform::MouseButton::left, last);
    services_.poster.setModifiers({});
    services_.sleep(putBackPause);
    if (pointerWas) warp(*pointerWas);
}

void InputInjector::endDrag() {
    queue_.async(lifetime_([this] { endDragNow(); }));
}

void InputInjector::armDragTimeout() {
    later(dragTimeout, [this, turn = ++dragTurn_] {
        if (turn == dragTurn_) endDragNow();
    });
}

void InputInjector::hover(std::optional<NormalizedPoint> point, Stream stream) {
    postInTurn([this, point, stream = std::move(stream)] {
        if (point)
            hoverNow(*point, stream);
        else
            endHoverNow();
    });
}

void InputInjector::hoverNow(NormalizedPoint point, const Stream& stream) {
    pointer_.start();
    if (pointer_.movedWithin(yieldWindow) || cursorBeforeScroll_ || dragging_) return;
    auto mapped = target(point, stream);
    if (!mapped) return;
    if (!hoverWas_) {
        // A click just before left the cursor at its point for a moment; the hover puts it back instead.
        hoverWas_ = std::exchange(cursorBeforeClick_, std::nullopt);
        if (!hoverWas_) hoverWas_ = services_.poster.cursorPosition();
        services_.cursorQueue.async(cursorLifetime_([this] { startCursorTimer(); }));
    }
    services_.poster.moveCursor(mapped->screen);
    later(hoverTimeout, [this, turn = ++hoverTurn_] {
        if (turn == hoverTurn_) endHoverNow();
    });
}

void InputInjector::endHoverNow() {
    ++hoverTurn_;
    services_.cursorQueue.async(cursorLifetime_([this] { stopCursorTimer(); }));
    if (!hoverWas_) return;
    Point was = *hoverWas_;
    hoverWas_.reset();
    if (!pointer_.movedWithin(yieldWindow)) warp(was);
}

void InputInjector::endHover() {
    queue_.async(lifetime_([this] { endHoverNow(); }));
}

}  // namespace mirl
