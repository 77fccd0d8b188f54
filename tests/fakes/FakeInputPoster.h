#pragma once
// Input posting that only records: each call becomes one line of `posted`, and the cursor moves as
// the calls say.

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/InputPoster.h"

namespace mirl::test {

class FakeInputPoster final : public platform::InputPoster {
  public:
    /// Where the cursor is; nothing makes it unreadable.
    std::optional<Point> cursor = Point{5, 5};
    /// "move 10,20", "press left 10,20", "release left 30,20", "key 2 9" (code, modifier bits), ...
    std::vector<std::string> posted;
    bool allowed = true;
    /// Runs after each motion, press and release, with its line's first words ("move", "press left").
    std::function<void(std::string_view what, Point at)> onPointer;

    bool isAllowed() override { return allowed; }
    std::optional<Point> cursorPosition() override { return cursor; }
    void moveCursor(Point to) override {
        if (cursor) cursor = to;
        record("move", to);
    }
    void pressButton(platform::MouseButton button, Point at) override {
        if (cursor) cursor = at;
        record(button == platform::MouseButton::left ? "press left" : "press right", at);
    }
    void releaseButton(platform::MouseButton button, Point at) override {
        if (cursor) cursor = at;
        record(button == platform::MouseButton::left ? "release left" : "release right", at);
    }
    void scrollPixels(int dx, int dy) override { posted.push_back(line("scroll", dx, dy)); }
    void scrollLines(int dx, int dy) override { posted.push_back(line("lines", dx, dy)); }
    void endScroll() override { posted.emplace_back("end scroll"); }
    void setModifiers(KeyModifiers modifiers) override {
        posted.push_back(line("modifiers", int(modifiers.raw())));
    }
    bool tapKey(std::uint16_t wireCode, KeyModifiers modifiers) override {
        posted.push_back(line("key", wireCode, int(modifiers.raw())));
        return true;
    }
    bool typeText(platform::WindowID, std::string_view text) override {
        posted.push_back("type " + std::string(text));
        return true;
    }
    std::optional<std::uint16_t> keyFor(std::string_view) override { return std::nullopt; }
    std::optional<std::int32_t> focusOwner() override { return focus; }
    void releaseAll() override { posted.emplace_back("release all"); }

    std::optional<std::int32_t> focus;

  private:
    void record(const char* what, Point at) {
        std::ostringstream text;
        text << what << ' ' << at.x << ',' << at.y;
        posted.push_back(text.str());
        if (onPointer) onPointer(what, at);
    }
    template <typename... Numbers>
    static std::string line(const char* what, Numbers... numbers) {
        std::ostringstream text;
        text << what;
        ((text << ' ' << numbers), ...);
        return text.str();
    }
};

}  // namespace mirl::test
