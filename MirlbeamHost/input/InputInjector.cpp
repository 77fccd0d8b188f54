// The injector's shared steps: mapping a point, focusing the window, putting the cursor back, the
// click, giving way to the person's mouse, and the sidebar command.

#include "MirlbeamHost/input/InputInjector.h"

#include <algorithm>

#include "MirlbeamHost/apps/AccessibleWindows.h"
#include "MirlbeamHost/apps/WindowLookup.h"
#include "kit/base/Log.h"

namespace mirl {

namespace {

spdlog::logger& inputLog() {
    return log("input");
}

}  // namespace

InputInjector::InputInjector(Services services)
    : services_(std::move(services)),
      queue_(services_.queue),
      pointer_(services_.pointerWatch, queue_.clock()),
      sidebar_({services_.accessibility, services_.windows, services_.poster, services_.sleep}) {
    // The person's mouse is reported on the watch's thread; one give-way at a time waits on the queue.
    pointer_.setOnPersonsMouse([this, posted = giveWayPosted_] {
        if (posted->exchange(true)) return;
        queue_.async(lifetime_([this] {
            giveWayPosted_->store(false);
            giveWay();
        }));
    });
}

InputInjector::~InputInjector() {
    pointer_.setOnPersonsMouse(nullptr);
    services_.poster.releaseAll();
}

bool InputInjector::mayPost(bool logRefusal) const {
    if (!services_.poster.isAllowed()) {
        if (logRefusal) inputLog().info("Mirlbeam: Accessibility not allowed; ignoring input");
        return false;
    }
    if (services_.screenLock.isLocked()) {
        if (logRefusal) inputLog().debug("the screen is locked; ignoring input");
        return false;
    }
    return true;
}

std::optional<InputInjector::Target> InputInjector::target(NormalizedPoint point,
                                                           const Stream& stream) const {
    if (!mayPost(true)) return std::nullopt;
    auto screen = stream->screenPoint(point);
    auto window = services_.windows.bounds(stream->windowID);
    if (!screen || !window) return std::nullopt;
    // The right and bottom edges lie just outside the window: a point there goes to its last pixel.
    double pixel = 1 / services_.windows.scale();
    screen->x = std::max(window->minX(), std::min(screen->x, window->maxX() - pixel));
    screen->y = std::max(window->minY(), std::min(screen->y, window->maxY() - pixel));
    return Target{*screen, *window};
}

void InputInjector::focus(const Stream& stream) {
    // An app of no process cannot be focused; its window still takes the events at their point.
    if (stream->pid == 0) return;
    // Activating the window raises it and gives its app the keyboard, as one request on X11.
    if (auto window = axWindow(services_.windows, stream->windowID, stream->pid))
        services_.windows.activate(*window);
    services_.sleep(focusPause);
}

bool InputInjector::landsInApp(Point screen, std::int32_t pid) const {
    // The front-most window under the point takes the click: it must be the shared app's. A window
    // that lets every click through (the curtain's covers) does not count; any other, this program's
    // own alerts and panel among them, holds the click back.
    for (const auto& window : services_.windows.onScreen()) {
        if (!window.takesInput || !window.bounds || !window.bounds->contains(screen)) continue;
        return window.pid && *window.pid == pid;
    }
    return false;
}

void InputInjector::warp(Point to) {
    services_.poster.moveCursor(to);
}

void InputInjector::restoreScrolledCursorNow() {
    if (!cursorBeforeScroll_) return;
    services_.sleep(putBackPause);
    warp(*cursorBeforeScroll_);
    cursorBeforeScroll_.reset();
}

void InputInjector::restoreCursorNow() {
    restoreScrolledCursorNow();
    if (auto was = std::exchange(cursorBeforeClick_, std::nullopt)) warp(*was);
}

void InputInjector::restoreCursor() {
    queue_.async(lifetime_([this] { restoreCursorNow(); }));
}

void InputInjector::click(NormalizedPoint point, std::uint8_t button, std::uint8_t /*count*/,
                          KeyModifiers modifiers, const Stream& stream, std::function<void()> completion) {
    MIRL_ASSERT_ON(queue_);
    auto mapped = target(point, stream);
    if (!mapped) return;
    // A click that follows a click keeps the cursor where they both land.
    restoreScrolledCursorNow();
    pointer_.start();
    for (int i = 0; i < courtesyChecks; ++i) {
        if (pointer_.movedWithin(courtesyWindow)) services_.sleep(courtesyPause);
    }
    focus(stream);
    if (!landsInApp(mapped->screen, stream->pid)) {
        inputLog().info("a click was dropped: another app's window lies over the shared one there");
        return;
    }
    std::optional<Point> putBack = std::exchange(cursorBeforeClick_, std::nullopt);
    if (!putBack && !hoverWas_) putBack = services_.poster.cursorPosition();
    // X11 counts clicks itself, by their time and place: a double click is the second of two clicks
    // that arrive as two messages, so the count needs no field of its own here.
    auto& poster = services_.poster;
    auto which = button == 1 ? platform::MouseButton::right : platform::MouseButton::left;
    poster.setModifiers(modifiers);
    poster.pressButton(which, mapped->screen);
    poster.releaseButton(which, mapped->screen);
    poster.setModifiers({});
    // A right click leaves the cursor where its menu opens.
    if (which == platform::MouseButton::left && putBack) {
        cursorBeforeClick_ = putBack;
        later(clickPutBackDelay, [this, turn = ++clickTurn_] {
            if (turn == clickTurn_) restoreCursorNow();
        });
    }
    later(textFieldCheckDelay,
          [this, screen = mapped->screen, window = mapped->window, stream,
           completion = std::move(completion)] { checkTextFieldTap(screen, window, stream, completion); });
}

void InputInjector::giveWay() {
    endDragNow();
    hoverWas_.reset();
    // The person has the mouse now: the cursor stays where they put it.
    cursorBeforeClick_.reset();
    services_.cursorQueue.async(cursorLifetime_([this] { stopCursorTimer(); }));
    if (cursorBeforeScroll_) {
        services_.sleep(putBackPause);
        warp(*cursorBeforeScroll_);
        cursorBeforeScroll_.reset();
        skipsGesture_ = true;
    }
}

void InputInjector::toggleSidebar(Stream stream) {
    postInTurn([this, stream = std::move(stream)] { toggleSidebarNow(stream); });
}

void InputInjector::post(std::function<void()> gesture) {
    postInTurn(std::move(gesture));
}

void InputInjector::toggleSidebarNow(const Stream& stream) {
    if (!mayPost(false)) return;
    if (!services_.windows.bounds(stream->windowID, stream->pid)) return;
    focus(stream);
    auto window = accessibleWindow(services_.accessibility, services_.windows, stream->windowID, stream->pid);
    // A shortcut's key passes the same check as every other key: the focus must have come to the app.
    FocusWait wait{.settled = false, .silent = !services_.accessibility.isAnswering(stream->pid)};
    auto mayPressKey = [&] { return !services_.screenLock.isLocked() && awaitFocus(*stream, wait); };
    if (!sidebar_.perform(stream->pid, window, mayPressKey))
        inputLog().info("Mirlbeam: the sidebar command didn't work");
}

}  // namespace mirl
