// Key actions: each runs with a keyboard bound to the shared window, after the window was focused
// when typing does not flow, and is followed by a caret reveal.

#include "MirlbeamHost/input/InputInjector.h"

namespace mirl {

void InputInjector::keyboard(Stream stream, KeyAction action) {
    queue_.async(lifetime_(
        [this, stream = std::move(stream), action = std::move(action)] { keyboardNow(stream, action); }));
}

void InputInjector::keyboardNow(const Stream& stream, const KeyAction& action) {
    if (!mayPost(false)) return;
    if (!services_.windows.bounds(stream->windowID)) return;
    restoreCursorNow();
    auto& poster = services_.poster;
    TimePoint now = queue_.clock().now();
    bool flowing = lastKeystroke_ && now - *lastKeystroke_ <= typingFlow;
    if (poster.focusOwner() != stream->pid || !flowing) focus(stream);
    // Keys go wherever the focus is, so each post checks that it is still in the shared app.
    Keyboard keys(
        poster, stream->windowID,
        [this, pid = stream->pid] {
            return !services_.screenLock.isLocked() && services_.poster.focusOwner() == pid;
        },
        services_.sleep);
    action(keys);
    lastKeystroke_ = queue_.clock().now();
    scheduleCaretReveal(stream);
}

}  // namespace mirl
