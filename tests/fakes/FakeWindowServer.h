#pragma once
// A little window manager for the host's rules: windows that tests place, move, minimise and close,
// and an app inside each that may insist on a smallest size or follow moves only after a few looks.

#include <algorithm>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "platform/WindowServer.h"

namespace mirl::test {

struct FakeWindow {
    platform::WindowID id = 0;
    std::int32_t pid = 0;
    std::string appID{};
    std::string appName{};
    /// The class half of `WM_CLASS`.
    std::string windowClass{};
    /// Its process holds a terminal.
    bool givesShell = false;
    std::optional<std::string> title = "Window";
    int layer = 0;
    Rect frame{};
    /// False for a window that lets every click through, as the curtain's covers do.
    bool takesInput = true;
    bool onScreen = true;
    bool minimised = false;
    bool fullScreen = false;
    bool maximised = false;
    bool resizable = true;
    /// The app answers a smaller size with this one.
    Size minSize{};
    /// Moves and resizes show only after this many reads of the frame.
    int lag = 0;
    /// Un-minimising does nothing.
    bool stuckMinimised = false;

    // Kept by the server.
    int moves = 0;
    int resizes = 0;
    bool markedUnmaximised = false;
    Rect restoredFrame{};
    std::optional<Rect> pending{};
    int pendingReads = 0;
};

class FakeWindowServer final : public platform::WindowServer {
  public:
    /// Added on top; the reference stays valid until the window is closed.
    FakeWindow& add(FakeWindow window) {
        windows_.push_back(std::move(window));
        return windows_.back();
    }
    /// Appears after `looks` more listings of the windows, as a launched app's first window does.
    void addAfterLooks(FakeWindow window, int looks) { later_.emplace_back(std::move(window), looks); }
    void close(platform::WindowID id) {
        std::erase_if(windows_, [&](const auto& w) { return w.id == id; });
    }
    FakeWindow& window(platform::WindowID id) { return *find(id); }
    FakeWindow* find(platform::WindowID id) {
        auto it = std::ranges::find(windows_, id, &FakeWindow::id);
        return it == windows_.end() ? nullptr : &*it;
    }

    double scale() const override { return 1; }
    std::vector<Rect> screens() override { return screens_; }
    std::expected<std::vector<platform::WindowRecord>, std::string> windows() override {
        for (auto it = later_.begin(); it != later_.end();) {
            if (--it->second <= 0) {
                windows_.push_back(std::move(it->first));
                it = later_.erase(it);
            } else {
                ++it;
            }
        }
        if (failure) return std::unexpected(*failure);
        std::vector<platform::WindowRecord> records;
        for (const auto& w : windows_) records.push_back(record(w));
        return records;
    }
    std::vector<platform::RunningApp> runningApps() override { return apps; }
    std::vector<platform::OnScreenWindow> onScreen() override {
        std::vector<platform::OnScreenWindow> result;
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
            if (it->onScreen) result.push_back({it->id, it->pid, it->frame, it->takesInput});
        }
        return result;
    }
    std::vector<platform::WindowID> windowsOf(std::int32_t pid) override {
        std::vector<platform::WindowID> ids;
        for (const auto& w : windows_) {
            if (w.pid == pid) ids.push_back(w.id);
        }
        return ids;
    }

    bool exists(platform::WindowID id) override { return find(id) != nullptr; }
    bool givesShell(std::int32_t pid) override {
        return std::ranges::any_of(windows_, [&](const auto& w) { return w.pid == pid && w.givesShell; }) ||
               std::ranges::any_of(apps, [&](const auto& app) { return app.pid == pid && app.givesShell; });
    }

    std::optional<Rect> bounds(platform::WindowID id, std::optional<std::int32_t> pid = {}) override {
        auto* w = find(id);
        if (!w || (pid && *pid != w->pid)) return std::nullopt;
        if (w->pending && --w->pendingReads <= 0) {
            w->frame = *w->pending;
            w->pending.reset();
        }
        ++reads;
        return w->frame;
    }
    std::optional<std::string> title(platform::WindowID id) override {
        auto* w = find(id);
        return w ? w->title : std::nullopt;
    }
    bool isOnScreen(platform::WindowID id) override { return find(id) && find(id)->onScreen; }
    bool isMinimised(platform::WindowID id) override { return find(id) && find(id)->minimised; }
    bool isFullScreen(platform::WindowID id) override { return find(id) && find(id)->fullScreen; }
    bool isMaximised(platform::WindowID id) override { return find(id) && find(id)->maximised; }
    bool canResize(platform::WindowID id) override { return find(id) && find(id)->resizable; }
    std::optional<std::vector<std::uint8_t>> iconPNG(std::int32_t, int) override { return std::nullopt; }

    void unminimise(platform::WindowID id) override {
        ++unminimised;
        auto* w = find(id);
        if (!w || w->stuckMinimised) return;
        w->minimised = false;
        w->onScreen = true;
    }
    void activate(platform::WindowID id) override {
        activated.push_back(id);
        auto* w = find(id);
        if (!w || w->stuckMinimised) return;
        w->minimised = false;
        w->onScreen = true;
        // Raised to the top of its layer: docks and other windows that stay above stay above.
        auto above =
            std::ranges::find_if(windows_, [&](const FakeWindow& other) { return other.layer > w->layer; });
        windows_.splice(above, windows_, std::ranges::find(windows_, id, &FakeWindow::id));
    }
    void move(platform::WindowID id, Point origin) override {
        auto* w = find(id);
        if (!w) return;
        ++w->moves;
        Rect next = w->pending.value_or(w->frame);
        next.x = origin.x;
        next.y = origin.y;
        change(*w, next);
    }
    void resize(platform::WindowID id, Size size) override {
        if (onResize) onResize(id);
        auto* w = find(id);
        if (!w || !w->resizable) return;
        ++w->resizes;
        Rect next = w->pending.value_or(w->frame);
        next.width = std::max(size.width, w->minSize.width);
        next.height = std::max(size.height, w->minSize.height);
        change(*w, next);
    }
    void unmaximise(platform::WindowID id) override {
        if (onUnmaximise) onUnmaximise(id);
        auto* w = find(id);
        if (!w || !w->maximised) return;
        w->maximised = false;
        w->markedUnmaximised = true;
        w->frame = w->restoredFrame;
    }
    bool wasUnmaximised(platform::WindowID id) override { return find(id) && find(id)->markedUnmaximised; }
    void remaximise(platform::WindowID id) override {
        auto* w = find(id);
        if (!w || !w->markedUnmaximised) return;
        w->markedUnmaximised = false;
        w->maximised = true;
        w->restoredFrame = w->frame;
        w->frame = screens_.front();
    }

    std::vector<platform::RunningApp> apps;
    /// Called as a window is un-maximised, before it changes.
    std::function<void(platform::WindowID)> onUnmaximise;
    /// Called as a window is asked for a new size, before it changes.
    std::function<void(platform::WindowID)> onResize;
    std::optional<std::string> failure;
    int reads = 0;
    int unminimised = 0;
    std::vector<platform::WindowID> activated;

  private:
    static platform::WindowRecord record(const FakeWindow& w) {
        std::optional<platform::WindowOwner> owner;
        if (w.pid != 0) owner = platform::WindowOwner{w.appID, w.appName, w.pid, w.windowClass, w.givesShell};
        return {w.id, w.frame, w.title, w.layer, w.onScreen, w.minimised, owner};
    }
    static void change(FakeWindow& w, const Rect& next) {
        if (w.lag > 0) {
            w.pending = next;
            w.pendingReads = w.lag;
        } else {
            w.frame = next;
        }
    }

    std::list<FakeWindow> windows_;
    std::vector<std::pair<FakeWindow, int>> later_;
    std::vector<Rect> screens_ = {Rect{0, 0, 1920, 1080}};
};

}  // namespace mirl::test
