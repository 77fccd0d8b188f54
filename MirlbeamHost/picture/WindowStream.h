#pragma once
// Captures one window, live, and turns it into the decoder configurations and frames that the host
// sends to the device. It sizes the capture for the window and the screen it is on, finds the
// window's own pixels in each frame, crops and scales them to a fixed picture size and encodes them.
// Around that it keeps frames back while the fitter reshapes the window, holds the newest picture while
// the link is full, re-encodes a still picture a few times on a slow link so that it sharpens, watches
// whether the window still exists or changed size, and maps points between the screen and the picture.
//
// Threads: made, started, stopped and given its callbacks on the server queue (the out queue); every
// mutable field belongs to the capture queue, where frames, timers and the posted operations run. The
// callbacks always run on the out queue. `startCapture` waits for the capture queue, so it must run
// neither on it nor on the out queue (the server runs it from a task). A stream is let go after `stop`,
// or else only once its capture queue runs no more. `screenPoint` and
// `normalizedPoint` run on the caller's thread and only ask the window server.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "MirlbeamHost/picture/CaptureGeometry.h"
#include "MirlbeamHost/picture/H264Encoder.h"
#include "MirlbeamHost/picture/PictureCrop.h"
#include "kit/base/Queue.h"
#include "kit/wire/Records.h"
#include "platform/WindowCapture.h"
#include "platform/WindowServer.h"

namespace mirl {

class RetinaDisplay;

class WindowStream : public std::enable_shared_from_this<WindowStream> {
  public:
    struct Services {
        platform::WindowServer& windows;
        platform::WindowCapturer& capturer;
        /// "mirlbeam.capture": outlives every stream made on it.
        Queue& captureQueue;
    };

    // Times and thresholds.
    static constexpr Duration sizeCheckInterval = 200ms;
    /// Size checks in a row that miss the window before its end is reported.
    static constexpr int missingChecksForEnd = 5;
    /// How long frames may wait for a crop rectangle before they go out whole.
    static constexpr Duration unsettledLimit = 1s;
    static constexpr Duration reshapePollInterval = 10ms;
    static constexpr int reshapePolls = 20;
    /// Below this link bitrate a still picture is re-encoded so that it sharpens.
    static constexpr double sharpeningBitrate = 3'000'000;
    static constexpr int sharpeningRepeats = 6;
    static constexpr Duration sharpeningTick = 67ms;
    /// A picture counts as still once it has not changed for longer than this.
    static constexpr Duration stillAfter = 100ms;

    static std::shared_ptr<WindowStream> make(const platform::WindowRecord& window, Queue& outQueue,
                                              Services services);
    ~WindowStream();
    WindowStream(const WindowStream&) = delete;
    WindowStream& operator=(const WindowStream&) = delete;

    const platform::WindowID windowID;
    /// The owner's process; 0 without an owner.
    const std::int32_t pid;

    // Set by the server on the out queue, before `startCapture`; called on the out queue.
    std::function<void(VideoConfig)> onConfig;
    std::function<void(VideoFrame)> onFrame;
    /// The window is gone, or its capture stopped with an error.
    std::function<void()> onEnded;
    /// The fitter's invisible display; a window centred on it is captured at its scale.
    std::shared_ptr<const RetinaDisplay> retina;

    /// Sizes, configures and starts the capture. Fails with the capture's sentence; the stream then
    /// keeps its encoder but has no capture and no size checks. A stream stopped before it does nothing.
    std::expected<void, std::string> startCapture();
    /// Clears the callbacks at once, then tears the capture and the encoder down on the capture queue.
    /// Nothing is produced afterwards; a stream is never started again.
    void stop();
    /// The next picture is a key frame, and the newest picture is encoded again at once as that key
    /// frame, so that a device that lost frames of a still window gets a whole picture.
    void requestKeyframe();
    /// The fitter is about to change the window: frames are kept back until `endReshape`.
    void beginReshape();
    void endReshape();
    /// The link's bitrate target in bits per second, and whether frames must be held for now.
    void setLink(double bitsPerSecond, bool held);

    /// A screen point in global points as a fraction of the window's current frame; not clamped.
    /// Nothing when the window has no frame, or an empty one.
    std::optional<NormalizedPoint> normalizedPoint(Point screen) const;
    /// A fraction of the picture as a screen point, clamped to the window's current frame. Nothing
    /// when a fraction is not finite or the window has no frame.
    std::optional<Point> screenPoint(NormalizedPoint point) const;

  private:
    struct Picture {
        PixelRef pixels;
        TimePoint time;
        H264Encoder::Purpose purpose = H264Encoder::Purpose::show;
    };

    WindowStream(const platform::WindowRecord& window, Queue& outQueue, Services services);

    // All on the capture queue.
    void frameArrived(platform::CapturedFrame frame);
    /// `again`: the capture sent the picture before once more (see `CapturedFrame::again`).
    void process(PixelRef pixels, TimePoint time, const FrameInfo& info, bool again = false);
    void encode(const Picture& picture);
    platform::CaptureSettings configuration();
    double captureScale(const Rect& window) const;
    std::optional<Rect> cropRect(const FrameInfo& info, int width, int height);
    bool reconfigureIfNeeded();
    /// The same for the window's frame as just looked up.
    bool reconfigureFor(const std::optional<Rect>& bounds);
    void pollReshape(int remaining);
    /// Takes the waiting frame out, if any, and processes it.
    void processUnsettled();
    void checkSize();
    void rememberForSharpening(const Picture& picture);
    void scheduleSharpeningTick();
    void sharpeningTickFired();
    void reportEnd();
    void tearDown();

    template <class F>
    auto weakly(F f) {
        return [weak = weak_from_this(), f = std::move(f)](auto&&... args) mutable {
            if (auto self = weak.lock()) f(*self, std::forward<decltype(args)>(args)...);
        };
    }

    const platform::WindowRecord window_;
    Queue& outQueue_;
    Services services_;
    Queue& queue_;  ///< The capture queue.

    int missingChecks_ = 0;
    std::unique_ptr<platform::WindowCapture> capture_;
    std::optional<H264Encoder> encoder_;
    RepeatingTimer sizeTimer_;
    Size capturedSize_;
    double scale_ = 1;
    double homeScale_ = 1;
    bool stopped_ = false;
    CropGeometry geometry_;
    PictureCrop crop_;
    int pictureWidth_ = 2;
    int pictureHeight_ = 2;
    bool includeChildWindows_ = true;
    double maxDimension_ = CaptureSizing::longestSide;
    bool isReshaping_ = false;
    /// The newest frame that waits for a crop rectangle, with its own time.
    struct Unsettled {
        PixelRef pixels;
        TimePoint time;
        FrameInfo info;
        bool again = false;
    };
    std::optional<Unsettled> unsettled_;
    std::optional<TimePoint> unsettledSince_;
    bool isHeld_ = false;
    std::optional<Picture> heldFrame_;
    double linkBitrate_ = std::numeric_limits<double>::infinity();
    std::optional<Picture> lastPixels_;  ///< For sharpening on a slow link.
    int sharpenings_ = 0;
    TimePoint lastChange_{};  ///< Of the last new picture, whatever the link.
    std::optional<TimePoint> lastPts_;
    std::optional<Picture> newest_;  ///< The last picture encoded or held, for key frame requests.
    Size configuredSize_;
};

}  // namespace mirl
