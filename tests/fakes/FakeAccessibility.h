/*
 * Keeps an in-memory element tree that code under test queries through `platform::Accessibility`.
 * Tests build it with `add`, then link handles into `apps`, whose entries start out absent.
 * Handles are plain keys into one shared element map, so a link can outlive its element; the
 * queries then answer empty or false instead of failing.
 */
#pragma once
// Apps' accessibility trees, built by tests: each element holds what it says of itself, its children,
// its caret and its value, and counts its presses.

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Accessibility.h"

namespace mirl::test {

struct FakeElement {
    platform::AccessibleInfo info;
    std::vector<platform::AccessibleElement> children;
    std::optional<Rect> caret;
    std::optional<platform::AccessibleValue> value;
    /// Runs on each press; the press fails without one.
    std::function<bool()> onPress;
    int presses = 0;
};

class FakeAccessibility final : public platform::Accessibility {
  public:
    /// A new element of the app of `pid`, not yet anybody's child.
    platform::AccessibleElement add(std::int32_t pid, platform::AccessibleInfo info) {
        // One counter serves all processes, so a path is never reused, even after a removal: the
        // first two adds, for pids 7 and 8, give ":7" with "/1" and ":8" with "/2".
        platform::AccessibleElement handle{":" + std::to_string(pid), "/" + std::to_string(next_++)};
        elements_[key(handle)].info = std::move(info);
        return handle;
    }
    platform::AccessibleElement add(std::int32_t pid, platform::AccessibleInfo info,
                                    const platform::AccessibleElement& parent) {
        // The element is stored before the parent is looked up, so an unknown parent throws
        // `std::out_of_range` and leaves the new element without a parent.
        auto handle = add(pid, std::move(info));
        element(parent).children.push_back(handle);
        return handle;
    }
    // For the test's own use: throws `std::out_of_range` on a removed handle, where the overrides
    // go through `find`. The reference stays valid while other elements are added, since map nodes
    // don't move.
    FakeElement& element(const platform::AccessibleElement& handle) { return elements_.at(key(handle)); }
    // Erases this one element. Its children stay stored, and its handle stays in the parent's
    // `children` and in `apps`, as a stale handle would.
    void remove(const platform::AccessibleElement& handle) { elements_.erase(key(handle)); }

    struct App {
        std::optional<platform::AccessibleElement> application;
        std::vector<platform::AccessibleElement> windows;
        std::optional<platform::AccessibleElement> menuBar;
        std::optional<platform::AccessibleElement> focused;
    };
    std::map<std::int32_t, App> apps;
    /// Every call made, by name, for tests that count them.
    std::map<std::string, int> calls;
    /// Processes whose apps have stopped answering.
    std::vector<std::int32_t> silent;

    // `silent` affects this answer alone; the other queries still return their data for such a
    // pid.
    bool isAnswering(std::int32_t pid) override { return std::ranges::find(silent, pid) == silent.end(); }

    std::optional<platform::AccessibleElement> application(std::int32_t pid) override {
        ++calls["application"];
        // `contains` comes first because `apps[pid]` would insert an empty app for an unknown pid.
        return apps.contains(pid) ? apps[pid].application : std::nullopt;
    }
    std::vector<platform::AccessibleElement> windows(std::int32_t pid) override {
        ++calls["windows"];
        return apps.contains(pid) ? apps[pid].windows : std::vector<platform::AccessibleElement>{};
    }
    std::optional<platform::AccessibleElement> menuBar(std::int32_t pid) override {
        ++calls["menuBar"];
        return apps.contains(pid) ? apps[pid].menuBar : std::nullopt;
    }
    std::optional<platform::AccessibleElement> focusedElement(std::int32_t pid) override {
        ++calls["focusedElement"];
        return apps.contains(pid) ? apps[pid].focused : std::nullopt;
    }
    std::vector<platform::AccessibleElement> children(const platform::AccessibleElement& e) override {
        ++calls["children"];
        auto* found = find(e);
        return found ? found->children : std::vector<platform::AccessibleElement>{};
    }
    std::optional<platform::AccessibleInfo> info(const platform::AccessibleElement& e) override {
        ++calls["info"];
        auto* found = find(e);
        return found ? std::optional(found->info) : std::nullopt;
    }
    // Leaves `calls` untouched, as do `value` and `press`.
    std::optional<Rect> caretBounds(const platform::AccessibleElement& e) override {
        auto* found = find(e);
        return found ? found->caret : std::nullopt;
    }
    std::optional<platform::AccessibleValue> value(const platform::AccessibleElement& e) override {
        auto* found = find(e);
        return found ? found->value : std::nullopt;
    }
    bool press(const platform::AccessibleElement& e) override {
        auto* found = find(e);
        if (!found) return false;
        // Counted before `onPress` runs, so the callback sees its own press included and a failing
        // press counts too.
        ++found->presses;
        return found->onPress && found->onPress();
    }

  private:
    static std::string key(const platform::AccessibleElement& e) { return e.bus + e.path; }
    FakeElement* find(const platform::AccessibleElement& e) {
        auto it = elements_.find(key(e));
        return it == elements_.end() ? nullptr : &it->second;
    }

    std::map<std::string, FakeElement> elements_;
    int next_ = 1;
};

}  // namespace mirl::test
