#pragma once
// Input posted as if it came from this computer's own mouse and keyboard, and who has the keyboard
// focus. The host aims everything it posts at the shared window; the rules of when and where live in
// the application, this layer only posts.
//
// Coordinates are global points, as in `WindowServer.h`. Key codes are the wire's key positions
// (`kit/wire/KeyCodes.h`). Modifiers map onto keys as Command to Ctrl, Control to Super, Option to
// Alt and Shift to Shift.
//
// Threads: one at a time (the host's input queue; the developer modes' main thread). Each call sends
// its events and returns once the X server has them, not once an app has read them; only `typeText`
// waits for the app. Without a server to post to, calls do nothing and answers are absent.
//
// Whatever the poster holds down (buttons, modifier keys) and whatever it changes of the keyboard map
// it remembers: `releaseAll` and the destructor let all of it go and put the map back, so that nothing
// stays down or changed after a reset, a time-out or quitting.

#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/base/Geometry.h"
#include "kit/wire/Input.h"
#include "platform/WindowServer.h"

namespace mirl::platform {

enum class MouseButton : std::uint8_t { left, right };

class InputPoster {
  public:
    virtual ~InputPoster() = default;

    /// False when this session cannot post input or tell it from the person's (no XTEST or XInput 2,
    /// as under XWayland).
    virtual bool isAllowed() = 0;

    /// Where the cursor is; nothing when it cannot be read.
    virtual std::optional<Point> cursorPosition() = 0;
    /// Moves the cursor as a mouse motion: apps see the pointer move, and a held button drags.
    virtual void moveCursor(Point to) = 0;
    /// Moves the cursor to `at`, then presses the button there.
    virtual void pressButton(MouseButton button, Point at) = 0;
    /// Moves the cursor to `at`, then releases the button there; nothing when the poster does not hold it.
    virtual void releaseButton(MouseButton button, Point at) = 0;
    /// Scrolls at the cursor. Positive `dy` moves the content down (towards its top), positive `dx`
    /// moves it right. X11 scrolls only in wheel clicks: pixels are summed, each `pixelsPerClick` make
    /// one click, and the rest waits for the next call until `endScroll`.
    virtual void scrollPixels(int dx, int dy) = 0;
    /// One wheel click per line.
    virtual void scrollLines(int dx, int dy) = 0;
    /// Drops the pixels that did not make a whole click.
    virtual void endScroll() = 0;

    /// Holds exactly these modifier keys down, pressing and releasing what differs from now.
    virtual void setModifiers(KeyModifiers modifiers) = 0;
    /// Presses and releases the key at this position with exactly these modifiers held, then holds
    /// none. False, posting nothing, when the keyboard has no key there.
    virtual bool tapKey(std::uint16_t wireCode, KeyModifiers modifiers) = 0;
    /// Types `text` (valid UTF-8, no line breaks) into `window`, which has the keyboard focus. Caps
    /// Lock is off while it types and comes back after. Characters that the layout lacks go through
    /// spare keys mapped for the moment; before each change of the map the window must answer a ping,
    /// so that it has read every key typed before. False when the text could not all be typed: the
    /// window stopped answering (then the spare keys go back at once, without a second wait), or the
    /// keyboard map could not be changed.
    virtual bool typeText(WindowID window, std::string_view text) = 0;
    /// The key that types this one character without Shift in the current group of the layout, else
    /// in another group, else at its place on a US keyboard for the letters and digits; nothing for
    /// any other character.
    virtual std::optional<std::uint16_t> keyFor(std::string_view character) = 0;

    /// The process whose window has the keyboard focus; nothing when no app's window has it.
    virtual std::optional<std::int32_t> focusOwner() = 0;
    /// Waits until the app of `window` has read everything sent to it so far, its new focus included:
    /// it answers a ping, or a short pause passes for an app that answers none. False when it did not
    /// answer in time, and at once, without waiting, while it `stoppedAnswering`.
    virtual bool awaitWindow(WindowID window) = 0;
    /// True while the app of `window` has let a wait for its answer time out and has not answered
    /// since: stopped or busy, it would only keep whatever is sent to it and make the next wait time
    /// out too. `typeText` types nothing into it meanwhile.
    virtual bool stoppedAnswering(WindowID window) = 0;

    /// Releases every button and key it holds, drops scroll leftovers and puts the keyboard map back.
    virtual void releaseAll() = 0;

    /// How many summed pixels make one wheel click.
    static constexpr int pixelsPerClick = 50;
};

}  // namespace mirl::platform
