#pragma once
// Input posted through XTEST, which the X server delivers as if the core mouse and keyboard had made
// it. Keys are found in the keyboard map as it is at each call (`KeymapWatch`), so a layout switched
// meanwhile is followed. Characters the layout lacks go on spare keys for the moment (`SpareKeys`),
// with a ping to the app before each change of the map (`AppPing`).
//
// Threads: one caller at a time, as `InputPoster.h` says; a lock keeps `releaseAll` and the
// destructor from cutting into a call of another thread, so it may be destroyed at any time. Calls
// block for one round trip; `typeText` also for the app's answers, at most `answerTimeout` each,
// and none once an answer failed to come until the app has answered.
// A broken connection makes every call do nothing.

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/InputPoster.h"
#include "platform/linux/x11/AppPing.h"
#include "platform/linux/x11/Keymap.h"
#include "platform/linux/x11/KeymapWatch.h"
#include "platform/linux/x11/SpareKeys.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

class X11InputPoster final : public InputPoster {
  public:
    /// Posts through `connection`; waits for apps' answers on a connection of its own to `display`
    /// (":N"; `$DISPLAY` when empty), the same server.
    explicit X11InputPoster(std::shared_ptr<XcbConnection> connection, const std::string& display = {});
    ~X11InputPoster() override;
    X11InputPoster(const X11InputPoster&) = delete;
    X11InputPoster& operator=(const X11InputPoster&) = delete;

    bool isAllowed() override;

    std::optional<Point> cursorPosition() override;
    void moveCursor(Point to) override;
    void pressButton(MouseButton button, Point at) override;
    void releaseButton(MouseButton button, Point at) override;
    void scrollPixels(int dx, int dy) override;
    void scrollLines(int dx, int dy) override;
    void endScroll() override;

    void setModifiers(KeyModifiers modifiers) override;
    bool tapKey(std::uint16_t wireCode, KeyModifiers modifiers) override;
    bool typeText(WindowID window, std::string_view text) override;
    std::optional<std::uint16_t> keyFor(std::string_view character) override;

    std::optional<std::int32_t> focusOwner() override;
    bool awaitWindow(WindowID window) override;
    bool stoppedAnswering(WindowID window) override;

    void releaseAll() override;

    /// How long an app may take to answer a ping before typing gives up.
    static constexpr std::chrono::milliseconds answerTimeout{3000};

  private:
    /// The buttons' numbers, in the order of `heldButtons_`.
    static constexpr std::uint8_t leftButton = 1, rightButton = 3;
    static constexpr std::uint8_t buttonNumber(MouseButton button) {
        return button == MouseButton::left ? leftButton : rightButton;
    }
    /// The four modifiers, in the order of `heldModifiers_`.
    static constexpr std::size_t modifierCount = 4;

    void fake(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0) const;
    void press(Keycode key) const;
    void release(Keycode key) const;
    /// Presses and releases, with Shift around it when the stroke needs it.
    void strike(KeyStroke stroke, Keycode shift) const;
    /// Waits until the server has taken everything sent.
    void sync() const;
    void moveTo(Point to) const;
    void clicks(std::uint8_t button, int count) const;
    void holdModifiers(const Keymap& keymap, KeyModifiers modifiers);
    /// Waits until `window`'s app has read every key typed so far: its answer to a ping, or a fixed
    /// pause for an app that answers none.
    bool awaitApp(WindowID window, bool answersPings, std::chrono::milliseconds pause);
    void releaseEverything();

    std::shared_ptr<XcbConnection> x_;
    std::string display_;
    bool hasKeyboardMap_ = false;
    bool allowed_ = false;
    AppPing ping_;
    KeymapWatch keymaps_;
    std::mutex lock_;
    std::array<std::optional<Keycode>, modifierCount> heldModifiers_{};
    std::array<bool, 2> heldButtons_{};
    int scrollX_ = 0, scrollY_ = 0;
    std::optional<SpareKeys> spareKeys_;
};

}  // namespace mirl::platform::x11
