#pragma once
// The curtain's covers as a test sees them: which screens are covered, what was painted on them, and
// whether the pointer is hidden and the covers stepped down. `screensChanged` plays the display
// server's report.

#include <functional>
#include <map>
#include <vector>

#include "platform/ScreenCovers.h"

namespace mirl::test {

class FakeScreenCovers final : public platform::ScreenCovers {
  public:
    /// The screen's size in pixels, for the painter.
    std::map<platform::DisplayID, std::pair<int, int>> sizes;
    std::vector<platform::DisplayID> covered;
    std::map<platform::DisplayID, PixelRef> pictures;
    int covers = 0;
    int repaints = 0;
    bool pointerHidden = false;
    bool steppedDown = false;

    bool cover(const std::vector<platform::DisplayID>& screens, Painter paint) override {
        ++covers;
        covered = screens;
        paint_ = std::move(paint);
        paintAll();
        return !screens.empty();
    }
    void repaint() override {
        ++repaints;
        paintAll();
    }
    void uncover() override {
        covered.clear();
        pictures.clear();
        paint_ = nullptr;
    }
    void stepDown(bool down) override { steppedDown = down; }
    void hidePointer(bool hidden) override { pointerHidden = hidden; }
    void onScreensChanged(std::function<void()> changed) override { changed_ = std::move(changed); }

    void screensChanged() const {
        if (changed_) changed_();
    }

  private:
    void paintAll() {
        pictures.clear();
        if (!paint_) return;
        for (auto screen : covered) {
            auto [width, height] = sizes.count(screen) ? sizes.at(screen) : std::pair(640, 400);
            if (auto picture = paint_(screen, width, height)) pictures[screen] = *picture;
        }
    }

    Painter paint_;
    std::function<void()> changed_;
};

}  // namespace mirl::test
