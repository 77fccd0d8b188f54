#pragma once
// One running capture of a window: a thread that waits on its own connection for the server's
// reports (damage, moves, maps, the window's end) and delivers frames on the capture's queue.
//
// Threads: made and destroyed on the delivery queue; `update` from any thread. The members marked
// below as the thread's are touched by the capture thread alone; the connection belongs to it once
// it runs.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/WindowCapture.h"
#include "platform/linux/Posix.h"
#include "platform/linux/WakeSignal.h"
#include "platform/linux/x11/CaptureLayers.h"
#include "platform/linux/x11/FrameComposer.h"
#include "platform/linux/x11/Xcb.h"

namespace mirl::platform::x11 {

class X11WindowCapture final : public WindowCapture {
  public:
    /// What tasks posted to the delivery queue share with the capture, so that none of them calls
    /// back once the capture is gone.
    struct Delivery {
        Queue& queue;
        std::function<void(CapturedFrame)> onFrame;
        std::function<void(std::string)> onStopped;
        /// Cleared on the delivery queue when the capture is destroyed.
        std::atomic<bool> alive{true};
    };

    /// Redirects the window and starts watching it; fails with a sentence.
    static std::expected<std::unique_ptr<X11WindowCapture>, std::string> start(
        const std::string& display, WindowID window, const CaptureSettings& settings,
        std::shared_ptr<Delivery> delivery);

    ~X11WindowCapture() override;
    X11WindowCapture(const X11WindowCapture&) = delete;
    X11WindowCapture& operator=(const X11WindowCapture&) = delete;

    void update(const CaptureSettings& settings) override;

  private:
    X11WindowCapture(Opened opened, WindowID window, const CaptureSettings& settings,
                     std::shared_ptr<Delivery> delivery, WakeSignal wake);

    void run();
    void handle(const xcb_generic_event_t& event);
    void takeSettings();
    void refreshLayers();
    void follow(const std::vector<Layer>& layers);
    bool mayDeliver() const;
    void captureFrame(TimePoint now);
    void deliver(CapturedFrame frame);
    void stop(std::string sentence);
    void cleanUp();

    // Set before the thread starts; constant after.
    Connection connection_;
    xcb_window_t root_;
    xcb_window_t window_;
    std::shared_ptr<Delivery> delivery_;
    WakeSignal wake_;
    std::uint8_t damageEvent_ = 0;
    LayerAtoms atoms_;
    double scale_ = 1;

    std::mutex settingsMutex_;
    std::optional<CaptureSettings> pendingSettings_;
    std::atomic<bool> quit_{false};

    // The thread's.
    CaptureSettings settings_;
    std::optional<PixelBufferPool> pool_;
    FrameComposer composer_;
    std::optional<std::vector<Layer>> layers_;
    std::map<xcb_window_t, xcb_damage_damage_t> damages_;
    std::set<xcb_window_t> redirected_;
    /// Set once the windows at the capture's start are followed; later ones are new to the screen.
    bool followed_ = false;
    bool layersStale_ = true;
    bool changed_ = true;
    /// Layers not drawn until their first damage, and for some, when they are drawn all the same.
    std::map<xcb_window_t, std::optional<TimePoint>> unpainted_;
    bool blankSent_ = false;
    bool stopped_ = false;
    PixelRef last_;
    FrameInfo lastInfo_;
    int repeatsLeft_ = 0;
    TimePoint nextRepeat_;
    std::optional<TimePoint> lastFrame_;

    std::thread thread_;
};

}  // namespace mirl::platform::x11
