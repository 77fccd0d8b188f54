// Key actions: each runs with a keyboard bound to the shared window, after the window was focused
// when typing does not flow, and is followed by a caret reveal.

#include <utility>

#include "MirlbeamHost/input/InputInjector.h"
#include "kit/base/Log.h"

namespace mirl {

void InputInjector::keyboard(Stream stream, KeyAction action) {
    postInTurn([this, turn = turn_.load(), stream = std::move(stream), action = std::move(action)] {
        keyboardNow(stream, action, turn);
    });
}

bool InputInjector::reachesShell(const Stream& stream) {
    // With terminals off no key goes to an app that gives a shell, also one that opened a terminal
    // inside itself after the device chose it.
    if (allowsShells_ || !services_.windows.givesShell(stream->pid)) return false;
    log("input").info("keys were dropped: the shared app has a terminal open, and terminals are off");
    if (onShell) onShell(stream);
    return true;
}

void InputInjector::keyboardNow(const Stream& stream, const KeyAction& action, std::uint64_t turn) {
    if (!mayPost(false)) return;
    if (!services_.windows.exists(stream->windowID)) return;
    if (reachesShell(stream)) return;
    restoreCursorNow();
    auto& poster = services_.poster;
    TimePoint now = queue_.clock().now();
    bool flowing = lastKeystroke_ && now - *lastKeystroke_ <= typingFlow;
    FocusWait wait;
    if (poster.focusOwner() != stream->pid || !flowing) {
        focus(stream);
        wait.settled = false;
    } else {
        wait.seenInApp = true;
    }
    // An app that stopped answering its accessibility calls will not answer a ping either.
    wait.silent = !services_.accessibility.isAnswering(stream->pid);
    // Keys go wherever the focus is, so each post checks that it is in the shared app; a long action
    // of a device that has gone meanwhile stops, and so does one whose app has opened a terminal.
    TimePoint shellChecked = now;
    bool reachedShell = false;
    auto mayGoOn = [&] {
        if (turn != turn_ || reachedShell || services_.screenLock.isLocked()) return false;
        if (TimePoint at = queue_.clock().now(); at - shellChecked >= shellRecheck) {
            shellChecked = at;
            reachedShell = reachesShell(stream);
            if (reachedShell) return false;
        }
        return awaitFocus(*stream, wait);
    };
    Keyboard keys(poster, stream->windowID, mayGoOn, services_.sleep);
    action(keys);
    lastKeystroke_ = queue_.clock().now();
    scheduleCaretReveal(stream);
}

bool InputInjector::awaitFocus(const WindowStream& stream, FocusWait& wait) {
    auto& poster = services_.poster;
    auto silent = [&] {
        if (!std::exchange(wait.gaveUp, true))
            log("input").info("keys were dropped: the shared app does not answer");
        wait.silent = true;
        return false;
    };
    // An app that did not answer its last wait is not waited for again until it answers: its keys
    // go nowhere meanwhile, and the next action starts at once.
    if (wait.silent || poster.stoppedAnswering(stream.windowID)) return silent();
    // The first key of an action whose typing flows goes on the look at the focus that began it, a
    // moment ago with nothing posted since.
    if (std::exchange(wait.seenInApp, false) && wait.settled) return true;
    for (;;) {
        if (poster.focusOwner() == stream.pid) {
            if (wait.settled) return true;
            // The app takes in its new focus in its own time, and drops a key that comes first. The
            // focus may have moved on meanwhile, so it is asked for again after.
            wait.settled = true;
            if (!poster.awaitWindow(stream.windowID)) return silent();
            continue;
        }
        // The window manager moves the focus in its own time after a click or an activation, and a
        // busy one takes longer than the pause after focusing, or passes the focus on more than
        // once: the keys wait for it rather than go nowhere, for a limited time in each action, so
        // that text for an app that never gets the focus does not hold the queue for every piece.
        bool arrived = false;
        while (!arrived && wait.waited < focusPatience) {
            services_.sleep(focusPoll);
            wait.waited += focusPoll;
            arrived = poster.focusOwner() == stream.pid;
        }
        if (!arrived) {
            if (!std::exchange(wait.gaveUp, true))
                log("input").info("keys were dropped: the shared app did not get the keyboard focus");
            return false;
        }
        wait.settled = false;
    }
}

}  // namespace mirl
