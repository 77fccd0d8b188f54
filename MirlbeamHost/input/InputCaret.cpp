// The caret while the device types: reports every 0.4 s, a reveal that scrolls the caret's line to
// 45 % of the window's height after each burst of keys, and the test that a tap landed in a text
// field.

#include <algorithm>
#include <cmath>

#include "MirlbeamHost/input/Caret.h"
#include "MirlbeamHost/input/InputInjector.h"

namespace mirl {

void InputInjector::setTyping(Stream stream) {
    queue_.async(lifetime_([this, stream = std::move(stream)] { setTypingNow(stream); }));
}

// Each call first ends the typing before it, so a null stream simply stops the reports. Raising
// `typingTurn_` makes a first report still waiting from an earlier call do nothing; otherwise it
// would start a timer for the old stream.
void InputInjector::setTypingNow(const Stream& stream) {
    caretTimer_.cancel();
    isTyping_ = false;
    int turn = ++typingTurn_;
    if (!stream) return;
    focus(stream);
    lastKeystroke_ = queue_.clock().now();
    isTyping_ = true;
    later(caretFirstReport, [this, stream, turn] {
        if (turn != typingTurn_) return;
        // The first report is sent directly, and the timer that repeats it starts only afterwards.
        reportCaret(stream);
        caretTimer_ =
            RepeatingTimer(queue_, caretReportInterval, lifetime_([this, stream] { reportCaret(stream); }));
    });
    // Neither reveal runs for a window that is no longer streamed: it would only ask its app again.
    later(firstReveal, [this, stream, streamTurn = turn_.load()] {
        // If typing has ended by now, `revealCaret` does not scroll and only reports.
        if (streamTurn == turn_) revealCaret(stream);
    });
    later(secondReveal, [this, stream, streamTurn = turn_.load()] {
        if (streamTurn == turn_) revealCaret(stream);
    });
}

CaretStatus InputInjector::caretStatus(const Stream& stream) {
    auto caret = Caret::probe(services_.accessibility, stream->pid);
    CaretStatus status{caret.target, std::nullopt, 0};
    if (caret.bounds) {
        auto top = stream->normalizedPoint(caret.bounds->origin());
        auto bottom = stream->normalizedPoint({caret.bounds->minX(), caret.bounds->maxY()});
        // Both ends of the caret must map into the stream, or neither position nor height is set.
        // The height is the difference of two normalized points, so it is in the same unit as
        // `top`.
        if (top && bottom) {
            status.top = top;
            status.height = bottom->y - top->y;
        }
    }
    return status;
}

void InputInjector::reportCaret(const Stream& stream) {
    auto status = caretStatus(stream);
    if (onCaret) onCaret(stream, status);
}

void InputInjector::scheduleCaretReveal(const Stream& stream) {
    // Every call takes a new token, and only the newest one still matches when its delay is over.
    // Five quick keys therefore lead to one reveal, after the last of them.
    later(revealDelay, [this, stream, token = ++pendingReveal_, turn = turn_.load()] {
        if (token == pendingReveal_ && turn == turn_) revealCaret(stream);
    });
}

// Scrolls, measures and scrolls again, up to `revealPasses` times, until the caret's middle lies
// in view. Whichever way the loop ends, the caret is reported once at the end.
void InputInjector::revealCaret(const Stream& stream) {
    auto& poster = services_.poster;
    bool mayScroll =
        isTyping_ && !cursorBeforeScroll_ && !pointer_.movedWithin(revealYieldWindow) && mayPost(false);
    for (int pass = 0; mayScroll && pass < revealPasses; ++pass) {
        auto window = services_.windows.bounds(stream->windowID);
        if (!window) break;
        auto caret = Caret::probe(services_.accessibility, stream->pid);
        if (!caret.bounds) break;
        const Rect& bounds = *caret.bounds;
        if (bounds.midY() > window->minY() + revealTopMargin && bounds.midY() < window->maxY()) {
            stuckCaret_.reset();
            break;
        }
        // A small field whose centre is in the window counts as visible, even if its caret's
        // position says otherwise. In a window 800 points high, a field of 30 qualifies and an
        // editor of 500 does not.
        if (caret.frame && caret.frame->height > 8 && caret.frame->height < window->height / 2 &&
            window->contains({caret.frame->midX(), caret.frame->midY()}))
            break;
        // An earlier scroll left the caret at this height, so another would only move the pointer
        // for nothing.
        if (stuckCaret_ && std::abs(stuckCaret_->minY() - bounds.minY()) < stuckTolerance) break;
        // For a window at y 100 and 800 high, the 45 % line is at 460; a caret centred on 1000
        // gives -540, and one above the line gives a positive amount.
        double amount = (window->minY() + revealLine * window->height) - bounds.midY();
        // In a window narrower than two edges the lower bound exceeds the upper one, which
        // `std::clamp` does not allow; this form then settles on the right-hand bound.
        double x =
            std::min(std::max(bounds.midX(), window->minX() + revealEdge), window->maxX() - revealEdge);
        // X11 scrolls what lies under the pointer: another window over the shared one there stays.
        if (!landsInApp({x, window->midY()}, stream->pid)) break;
        auto was = poster.cursorPosition();
        warp({x, window->midY()});
        poster.scrollPixels(0, int(std::trunc(std::clamp(amount, -revealLimit, revealLimit))));
        poster.endScroll();
        services_.sleep(revealScrollPause);
        // The pointer goes back only after the pause, because the scroll is meant for what lies
        // under it.
        if (was) warp(*was);
        services_.sleep(revealSettle);
        auto after = Caret::probe(services_.accessibility, stream->pid);
        // A caret that moved gets another pass with fresh positions. One that stayed, or can no
        // longer be found, is remembered as stuck by its old bounds.
        if (after.bounds && std::abs(after.bounds->minY() - bounds.minY()) > movedTolerance) continue;
        stuckCaret_ = bounds;
        break;
    }
    reportCaret(stream);
}

// Calls `completion` at most once, and not at all when the focused element takes no text.
void InputInjector::checkTextFieldTap(Point screen, const Rect& window, const Stream& stream,
                                      const std::function<void()>& completion) {
    auto caret = Caret::probe(services_.accessibility, stream->pid);
    if (caret.target != TypingTarget::field) return;
    if (caret.bounds) {
        // The band reaches a full window width to either side of the caret, so a tap anywhere
        // along its line counts. With a caret at x 300, 2 wide, and a window of 1000, it runs from
        // -700 to 1302.
        Rect line{caret.bounds->x - window.width, caret.bounds->y - tapLineReach,
                  caret.bounds->width + 2 * window.width, caret.bounds->height + 2 * tapLineReach};
        if (line.contains(screen)) {
            completion();
            return;
        }
    }
    // Also tried when the tap missed the caret's line, as a field may have several lines. The size
    // grows by twice the margin because the origin has moved out by one.
    if (caret.frame) {
        Rect field{caret.frame->x - tapFieldMargin, caret.frame->y - tapFieldMargin,
                   caret.frame->width + 2 * tapFieldMargin, caret.frame->height + 2 * tapFieldMargin};
        if (field.contains(screen)) completion();
    }
}

}  // namespace mirl
