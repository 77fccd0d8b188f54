#pragma once
// Live pictures of one window: its own pixels and those of its menus and dialogs, and nothing of any
// other app, whether the window is covered, parked off the screens' view or partly outside them.
//
// Threads: `WindowCapturer` may be called from any thread. A capture delivers its frames and its end
// on the queue it was started with, never after it was destroyed, and may be destroyed only on that
// queue (so no delivery can be running meanwhile). `update` may be called from any thread.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/base/Clock.h"
#include "kit/base/Geometry.h"
#include "kit/base/PixelBuffer.h"
#include "kit/base/Queue.h"
#include "platform/WindowServer.h"

namespace mirl::platform {

struct CaptureSettings {
    /// Of the frames delivered, in pixels.
    int width = 0;
    int height = 0;
    /// Blend the window's menus, dialogs and other windows of its process that lie over or beside it
    /// into the frame, as far as they fit in the frame together with the window.
    bool includeChildWindows = true;
    /// At most one frame in this time.
    Duration minimumFrameInterval = std::chrono::microseconds(16'667);
    /// Frames delivered but not yet released by the receiver before the capture waits.
    int queueDepth = 5;
    bool showsCursor = false;
};

/// Where the window lies in a frame. Any part missing, or a scale that is not above 0, means that the
/// frame is the window.
struct FrameInfo {
    /// What was drawn, in points of the frame's surface.
    std::optional<Rect> content;
    /// How much the content was scaled down to fit the frame (1 when it fits).
    std::optional<double> contentScale;
    /// Pixels per point of the surface.
    std::optional<double> scaleFactor;
};

struct CapturedFrame {
    enum class Status : std::uint8_t {
        complete,  ///< A new picture.
        idle,      ///< Nothing changed.
        blank,     ///< Nothing to show (the window is unmapped for now).
        stopped,
    };
    Status status = Status::complete;
    /// BGRA, of the settings' size when the frame was taken. Empty unless complete.
    PixelRef pixels;
    /// When the picture was taken, on the steady clock.
    TimePoint time;
    FrameInfo info;
    /// The same picture as the frame before, sent again so that an encoder can sharpen it; not a change.
    bool again = false;
};

/// One running capture. Destroying it stops it.
class WindowCapture {
  public:
    virtual ~WindowCapture() = default;
    /// Later frames follow the new settings.
    virtual void update(const CaptureSettings& settings) = 0;
};

class WindowCapturer {
  public:
    virtual ~WindowCapturer() = default;

    /// Pixels per point that the window is drawn at.
    virtual double pointPixelScale(WindowID window) = 0;
    /// Whether this desktop lets windows be captured at all.
    virtual bool isAllowed() = 0;

    /// Starts capturing `window`: a frame whenever it changes (at most one per
    /// `minimumFrameInterval`), and once it stops changing a few more of the same picture, so that an
    /// encoder can sharpen it, then nothing until the next change. `onStopped` reports, once, that the
    /// capture cannot go on, with a sentence; no frame follows it. Fails with a sentence when the
    /// window is gone or cannot be captured.
    virtual std::expected<std::unique_ptr<WindowCapture>, std::string> start(
        WindowID window, const CaptureSettings& settings, Queue& deliverOn,
        std::function<void(CapturedFrame)> onFrame, std::function<void(std::string)> onStopped) = 0;
};

}  // namespace mirl::platform
