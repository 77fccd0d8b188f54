#pragma once
// The curtain's covers on an X11 desktop, one `CoverWindows` per screen that RandR shows. A
// connection of their own follows the root window: whenever another window is mapped or restacked
// the covers rise again over it, and when the screens change the caller hears of it. The pointer is
// hidden through XFixes, which shows it again for a client that goes.
//
// Stepped down, the overlay covers go (they would hide any prompt) and the covers no longer rise;
// instead they go right below each window of this process's that is mapped.
//
// Threads: as `ScreenCovers.h` says; the connection is read on the covers' queue.

#include <memory>
#include <string>
#include <vector>

#include "kit/base/Queue.h"
#include "platform/ScreenCovers.h"
#include "platform/linux/x11/CoverWindows.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

class X11ScreenCovers final : public ScreenCovers {
  public:
    /// `display`: ":N", or the `DISPLAY` variable's when empty.
    explicit X11ScreenCovers(Queue& queue, const std::string& display = {});
    ~X11ScreenCovers() override;
    X11ScreenCovers(const X11ScreenCovers&) = delete;
    X11ScreenCovers& operator=(const X11ScreenCovers&) = delete;

    bool cover(const std::vector<DisplayID>& screens, Painter paint) override;
    void repaint() override;
    void uncover() override;
    void stepDown(bool down) override;
    void hidePointer(bool hidden) override;
    void onScreensChanged(std::function<void()> changed) override { onScreensChanged_ = std::move(changed); }

  private:
    struct Cover {
        DisplayID screen;
        std::unique_ptr<CoverWindows> windows;
    };
    /// The overlay window, held while covers are up and not stepped down; 0 without Composite.
    void holdOverlay(bool held);
    /// The overlay's shape: the covered screens.
    void shapeOverlay();
    void readEvents();
    /// Our own round trips can bring events into XCB's queue, which the socket will not announce.
    void readQueuedSoon();
    /// Whether a window on the root is this process's own, or a frame around one.
    bool isOurs(xcb_window_t window) const;
    void placeBelow(xcb_window_t window);
    /// Below the topmost viewable window of ours, when there is one.
    void placeBelowOurs();

    Queue& queue_;
    std::shared_ptr<XcbConnection> x_;
    std::unique_ptr<ReadWatch> watch_;
    std::uint8_t randrEvents_ = 0;
    bool hasComposite_ = false;
    Lifetime alive_;

    std::vector<Cover> covers_;
    Painter paint_;
    xcb_window_t overlay_ = 0;
    bool steppedDown_ = false;
    bool pointerHidden_ = false;
    std::function<void()> onScreensChanged_;
};

}  // namespace mirl::platform::x11
