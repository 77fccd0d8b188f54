#pragma once
// The input services as tests script them: a poster that writes what it posts into a log of short
// lines ("press left 110,220", "type hello"), a pointer watch that the test triggers as the person,
// pointer shapes the test sets, and a screen lock the test locks.

#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CursorShapes.h"
#include "platform/InputPoster.h"
#include "platform/PointerWatch.h"
#include "platform/ScreenLock.h"

namespace mirl::test {

class FakeInputPoster final : public platform::InputPoster {
  public:
    std::vector<std::string> log;
    std::optional<Point> cursor = Point{5, 5};
    bool allowed = true;
    std::optional<std::int32_t> focus;
    /// The app has stopped answering: waits for it fail, and text is not typed.
    bool silent = false;
    /// The process that gets the focus when a window is activated; set by tests that activate.
    std::map<std::string, std::uint16_t> keys = {{"a", 0}, {"c", 8}, {"v", 9}, {"s", 1}};
    /// Called after every post, as the app on the other end would react.
    std::function<void(const std::string&)> onPost;
    /// Called after each motion, press and release, with its line's first words ("move", "press left").
    std::function<void(std::string_view what, Point at)> onPointer;

    /// The lines that start with `prefix`.
    std::vector<std::string> linesStarting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& line : log)
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }

    bool isAllowed() override { return allowed; }
    std::optional<Point> cursorPosition() override { return cursor; }
    void moveCursor(Point to) override {
        if (cursor) cursor = to;
        pointer("move", to);
    }
    void pressButton(platform::MouseButton button, Point p) override {
        if (cursor) cursor = p;
        held_[int(button)] = true;
        pointer(std::string("press ") + name(button), p);
    }
    void releaseButton(platform::MouseButton button, Point p) override {
        if (cursor) cursor = p;
        if (!held_[int(button)]) return;
        held_[int(button)] = false;
        pointer(std::string("release ") + name(button), p);
    }
    void scrollPixels(int dx, int dy) override {
        post("pixels " + std::to_string(dx) + "," + std::to_string(dy));
    }
    void scrollLines(int dx, int dy) override {
        post("lines " + std::to_string(dx) + "," + std::to_string(dy));
    }
    void endScroll() override { post("endScroll"); }
    void setModifiers(KeyModifiers modifiers) override {
        if (modifiers == modifiers_) return;
        modifiers_ = modifiers;
        post("modifiers " + std::to_string(modifiers.raw()));
    }
    bool tapKey(std::uint16_t code, KeyModifiers modifiers) override {
        post("key " + std::to_string(code) + " " + std::to_string(modifiers.raw()));
        return true;
    }
    bool typeText(platform::WindowID, std::string_view text) override {
        if (silent) return false;
        post("type " + std::string(text));
        return true;
    }
    std::optional<std::uint16_t> keyFor(std::string_view character) override {
        auto it = keys.find(std::string(character));
        return it == keys.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::int32_t> focusOwner() override { return focus; }
    bool awaitWindow(platform::WindowID) override {
        ++awaits;
        return !silent;
    }
    bool stoppedAnswering(platform::WindowID) override { return silent; }
    void releaseAll() override {
        held_[0] = held_[1] = false;
        modifiers_ = {};
        ++releases;
    }

    bool holds(platform::MouseButton button) const { return held_[int(button)]; }
    KeyModifiers heldModifiers() const { return modifiers_; }
    int releases = 0;
    /// How often a window's app was waited for.
    int awaits = 0;

  private:
    static const char* name(platform::MouseButton b) {
        return b == platform::MouseButton::left ? "left" : "right";
    }
    void pointer(const std::string& what, Point p) {
        std::ostringstream line;
        line << what << ' ' << p.x << ',' << p.y;
        post(line.str());
        if (onPointer) onPointer(what, p);
    }
    void post(const std::string& line) {
        log.push_back(line);
        if (onPost) onPost(line);
    }

    bool held_[2] = {false, false};
    KeyModifiers modifiers_;
};

class FakePointerWatch final : public platform::PointerWatch {
  public:
    void start(std::function<void()> onPersonsMouse) override {
        ++starts;
        if (!callback_) callback_ = std::move(onPersonsMouse);
    }
    /// The person moves their mouse.
    void personMoves() {
        if (callback_) callback_();
    }
    int starts = 0;

  private:
    std::function<void()> callback_;
};

class FakeCursorShapes final : public platform::CursorShapes {
  public:
    std::optional<platform::CursorShape> shape;
    std::optional<platform::CursorShape> current() override { return shape; }
};

class FakeScreenLock final : public platform::ScreenLock {
  public:
    bool locked = false;
    /// What `lockNow` answers, and how often it was asked.
    bool locks = true;
    int lockRequests = 0;
    bool isLocked() override { return locked; }
    bool hasLocked() override { return locked; }
    bool lockNow() override {
        ++lockRequests;
        return locks;
    }
    void watch(Queue& queue, std::function<void(bool, bool)> onChange) override {
        queue_ = &queue;
        onChange_ = std::move(onChange);
    }
    /// The screen locks or unlocks; the watch hears of it on its queue.
    void report(bool now, bool isFirst = false) {
        locked = now;
        if (queue_) queue_->async([onChange = onChange_, now, isFirst] { onChange(now, isFirst); });
    }

  private:
    Queue* queue_ = nullptr;
    std::function<void(bool, bool)> onChange_;
};

}  // namespace mirl::test
