/*
 * Captures one window and turns its frames into encoded records, delivered through callbacks on
 * the out queue. Frames reach frameArrived on the capture queue, and process crops them to the
 * window, or puts them aside while window and capture settings disagree, before encode takes them.
 * A repeating size check follows the window's bounds and retries a frame put aside, while
 * sharpening ticks encode a still picture again on slow links. Working state belongs to the
 * capture queue, so the public calls that change it post there; stop is final.
 */
#include "MirlbeamHost/picture/WindowStream.h"

#include <algorithm>
#include <cmath>

#include "MirlbeamHost/picture/RetinaDisplay.h"
#include "kit/base/Log.h"

namespace mirl {

std::shared_ptr<WindowStream> WindowStream::make(const platform::WindowRecord& window, Queue& outQueue,
                                                 Services services) {
    // The stream has to be owned by a shared_ptr, because startCapture and stop rely on
    // weak_from_this and shared_from_this.
    return std::shared_ptr<WindowStream>(new WindowStream(window, outQueue, services));
}

WindowStream::WindowStream(const platform::WindowRecord& window, Queue& outQueue, Services services)
    : windowID(window.id),
      pid(window.owner ? window.owner->pid : 0),
      window_(window),
      outQueue_(outQueue),
      services_(services),
      queue_(services.captureQueue) {}

// `stop` ends the capture on its queue. A stream that goes without it (as the program ends) is let go
// only once its capture queue runs no more, so no frame can be on its way in while the capture ends.
WindowStream::~WindowStream() = default;

// Prepares state and encoder on the capture queue, starts the capture outside it, then goes back
// to store the result. A stream stopped meanwhile counts as success, not as an error.
std::expected<void, std::string> WindowStream::startCapture() {
    double homeScale = services_.capturer.pointPixelScale(windowID);
    Rect rect = services_.windows.bounds(windowID).value_or(window_.frame);
    platform::CaptureSettings settings;
    bool stopped = false;
    queue_.sync([&] {
        // Stopped before it started: nothing is made for it.
        stopped = stopped_;
        if (stopped) return;
        // The order matters: captureScale reads homeScale_, and configuration reads scale_ and
        // capturedSize_.
        homeScale_ = homeScale;
        scale_ = captureScale(rect);
        capturedSize_ = rect.size();
        settings = configuration();
        auto& encoder = encoder_.emplace();
        // The encoder calls these on the capture queue, inside `encode`; the records go to the out
        // queue, where the callbacks live.
        encoder.onConfig = [weak = weak_from_this(), &out = outQueue_](VideoConfig config) {
            out.async([weak, config = std::move(config)] {
                if (auto self = weak.lock(); self && self->onConfig) self->onConfig(config);
            });
        };
        encoder.onFrame = [weak = weak_from_this(), &out = outQueue_](VideoFrame frame) {
            out.async([weak, frame = std::move(frame)] {
                if (auto self = weak.lock(); self && self->onFrame) self->onFrame(frame);
            });
        };
        // setLink may have run before there was an encoder; it then just stored the bitrate, which
        // is handed over here.
        encoder.setLinkBitrate(linkBitrate_);
    });
    if (stopped) return {};

    auto capture = services_.capturer.start(
        windowID, settings, queue_, weakly([](WindowStream& self, platform::CapturedFrame frame) {
            self.frameArrived(std::move(frame));
        }),
        weakly([](WindowStream& self, const std::string& why) {
            log("capture").error("Mirlbeam capture stopped: {}", why);
            // Goes to the capture queue first, because reportEnd reads stopped_, which belongs
            // there.
            self.queue_.async(self.weakly([](WindowStream& stream) { stream.reportEnd(); }));
        }));
    if (!capture) return std::unexpected(capture.error());

    queue_.sync([&] {
        // A stop that came between the two blocks found no capture to end, so the one just started
        // is ended here.
        if (stopped_) {
            capture->reset();
            return;
        }
        capture_ = std::move(*capture);
        sizeTimer_ =
            RepeatingTimer(queue_, sizeCheckInterval, weakly([](WindowStream& self) { self.checkSize(); }));
    });
    return {};
}

// Clearing the callbacks at once silences records already waiting on the out queue. They are read
// there without a lock, so this has to be called on that queue too.
void WindowStream::stop() {
    onFrame = nullptr;
    onConfig = nullptr;
    onEnded = nullptr;
    // Holds the stream until the capture is gone: it may only end on its own queue.
    queue_.async([self = shared_from_this()] { self->tearDown(); });
}

void WindowStream::tearDown() {
    MIRL_ASSERT_ON(queue_);
    // Blocks still queued check this mark or the members emptied below, and so do nothing.
    stopped_ = true;
    sizeTimer_.cancel();
    capture_.reset();
    encoder_.reset();
    heldFrame_.reset();
    lastPixels_.reset();
    unsettled_.reset();
    newest_.reset();
}

void WindowStream::requestKeyframe() {
    queue_.async(weakly([](WindowStream& self) {
        if (!self.encoder_ || self.stopped_) return;
        self.encoder_->requestKeyframe();
        // A still window sends no next frame by itself: answer with the newest picture now.
        if (!self.newest_) return;
        if (self.isHeld_) {
            // A picture already waiting is at least as new and stays. setLink encodes it when the
            // hold ends.
            if (!self.heldFrame_) self.heldFrame_ = self.newest_;
            return;
        }
        self.encode({self.newest_->pixels, self.queue_.clock().now()});
    }));
}

// While the mark is set, process does not try to crop. Starting the unsettled time here means that
// frames are put aside from now until unsettledLimit has passed.
void WindowStream::beginReshape() {
    queue_.async(weakly([](WindowStream& self) {
        self.isReshaping_ = true;
        self.unsettledSince_ = self.queue_.clock().now();
    }));
}

void WindowStream::endReshape() {
    queue_.async(weakly([](WindowStream& self) {
        self.isReshaping_ = false;
        // The window server may not report the new size yet; if there is nothing to reconfigure
        // now, polling looks again.
        if (!self.stopped_ && !self.reconfigureIfNeeded())
            self.queue_.after(reshapePollInterval,
                              self.weakly([](WindowStream& stream) { stream.pollReshape(reshapePolls); }));
        self.processUnsettled();
    }));
}

// Ends at a change, a new reshape or the last poll. Started with 3 it looks at 3 and at 2 and
// stops at 1, which with the look in endReshape makes three.
void WindowStream::pollReshape(int remaining) {
    if (stopped_ || remaining < 2 || isReshaping_) return;
    if (reconfigureIfNeeded()) return;
    queue_.after(reshapePollInterval,
                 weakly([remaining](WindowStream& self) { self.pollReshape(remaining - 1); }));
}

void WindowStream::setLink(double bitsPerSecond, bool held) {
    queue_.async(weakly([bitsPerSecond, held](WindowStream& self) {
        self.linkBitrate_ = bitsPerSecond;
        if (self.encoder_) self.encoder_->setLinkBitrate(bitsPerSecond);
        self.isHeld_ = held;
        // On a link this fast the stream's own sharpening is not needed; the pending tick finds no
        // picture and ends its chain.
        if (bitsPerSecond >= sharpeningBitrate) self.lastPixels_.reset();
        if (!held && self.heldFrame_) {
            auto picture = *std::exchange(self.heldFrame_, std::nullopt);
            self.encode(picture);
        }
    }));
}

void WindowStream::frameArrived(platform::CapturedFrame frame) {
    MIRL_ASSERT_ON(queue_);
    if (frame.status != platform::CapturedFrame::Status::complete || !frame.pixels) return;
    // A newer complete frame replaces the one put aside, while an incomplete one leaves it
    // waiting.
    unsettled_.reset();
    process(std::move(frame.pixels), frame.time, frame.info, frame.again);
}

void WindowStream::process(PixelRef pixels, TimePoint time, const FrameInfo& info, bool again) {
    if (stopped_) return;
    int pw = pixels->width(), ph = pixels->height();
    TimePoint now = queue_.clock().now();
    // Frames taken under earlier settings can still arrive after an update. Their size gives them
    // away, and the current crop would not suit them.
    bool configured = Size{double(pw), double(ph)} == configuredSize_;

    std::optional<Rect> rect;
    if (!isReshaping_ && configured) rect = cropRect(info, pw, ph);
    if (rect) {
        unsettledSince_.reset();
    } else {
        // The first frame that cannot be cropped starts the wait and later ones keep its start, so
        // a steady flow of such frames cannot put off the limit.
        TimePoint since = unsettledSince_.value_or(now);
        unsettledSince_ = since;
        if (now - since < unsettledLimit) {
            unsettled_ = Unsettled{std::move(pixels), time, info, again};
            return;
        }
        if (!isReshaping_ && configured && includeChildWindows_) {
            // Something around the window keeps the crop from matching: capture the window alone.
            includeChildWindows_ = false;
            // The narrower capture gets a full wait of its own before the uncropped fallback below
            // applies.
            unsettledSince_ = now;
            if (capture_) capture_->update(configuration());
            return;
        }
        // Out of patience, the whole frame is shown rather than none. unsettledSince_ stays set,
        // so the following frames pass without a wait until a crop succeeds.
        rect = Rect{0, 0, double(pw), double(ph)};
    }

    auto picture = crop_.crop(pixels, pictureWidth_, pictureHeight_, *rect);
    if (!picture) return;
    // Times never run backwards: after 5.0, a frame stamped 4.9 goes out as 5.0.
    TimePoint pts = lastPts_ ? std::max(time, *lastPts_) : time;
    lastPts_ = pts;
    if (again) {
        // The same picture once more sharpens it, but it is no change: it neither restarts the wait
        // before the stream's own sharpening nor takes the place of a change that waits. Only once the
        // picture stood still as long as that wait is it encoded beyond the link's cap: a pause within
        // a scroll must not fill the link.
        bool still = now - lastChange_ > stillAfter;
        Picture repeated{std::move(*picture), pts,
                         still ? H264Encoder::Purpose::sharpen : H264Encoder::Purpose::show};
        if (isHeld_) {
            if (!heldFrame_) heldFrame_ = std::move(repeated);
            return;
        }
        encode(repeated);
        return;
    }
    Picture taken{std::move(*picture), pts};
    lastChange_ = now;
    if (linkBitrate_ < sharpeningBitrate) rememberForSharpening(taken);
    newest_ = taken;
    if (isHeld_) {
        // Each change replaces the one waiting, so the end of a hold sends the latest picture and
        // no backlog.
        heldFrame_ = std::move(taken);
        return;
    }
    heldFrame_.reset();
    encode(taken);
}

void WindowStream::encode(const Picture& picture) {
    if (!encoder_) return;
    // A dropped picture is the encoder's to report; the stream goes on with the next one.
    [[maybe_unused]] auto encoded = encoder_->encode(*picture.pixels, picture.time, picture.purpose);
}

double WindowStream::captureScale(const Rect& window) const {
    std::optional<CaptureSizing::InvisibleDisplay> invisible;
    if (retina)
        if (auto bounds = retina->bounds())
            invisible = CaptureSizing::InvisibleDisplay{*bounds, retina->pixelsPerPoint()};
    return CaptureSizing::captureScale(window, invisible, homeScale_);
}

// More than a getter: it also sets the picture and frame sizes that process checks against. The
// result has to reach the capture, or arriving frames may no longer count as configured.
platform::CaptureSettings WindowStream::configuration() {
    auto sized = CaptureSizing::configure(capturedSize_, scale_, includeChildWindows_, maxDimension_);
    pictureWidth_ = sized.pictureWidth;
    pictureHeight_ = sized.pictureHeight;
    configuredSize_ = {double(sized.width), double(sized.height)};
    platform::CaptureSettings settings;
    settings.width = sized.width;
    settings.height = sized.height;
    settings.includeChildWindows = includeChildWindows_;
    settings.minimumFrameInterval =
        std::chrono::duration_cast<Duration>(CaptureSizing::shortestFrameInterval);
    settings.queueDepth = CaptureSizing::framesInFlight;
    settings.showsCursor = false;
    return settings;
}

std::optional<Rect> WindowStream::cropRect(const FrameInfo& info, int width, int height) {
    CropGeometry::Window window{windowID, pid, capturedSize_,
                                [this] { return services_.windows.bounds(windowID); },
                                [this] { return services_.windows.onScreen(); }};
    return geometry_.cropRect(info, width, height, window);
}

bool WindowStream::reconfigureIfNeeded() {
    if (!capture_) return false;
    return reconfigureFor(services_.windows.bounds(windowID));
}

bool WindowStream::reconfigureFor(const std::optional<Rect>& bounds) {
    if (!capture_ || !bounds) return false;
    double newScale = captureScale(*bounds);
    // A plain move changes nothing here, but one that alters the scale, such as onto or off the
    // invisible display, needs new settings even at the same size.
    if (bounds->size() == capturedSize_ && newScale == scale_) return false;
    capturedSize_ = bounds->size();
    scale_ = newScale;
    geometry_.forget();
    capture_->update(configuration());
    return true;
}

void WindowStream::checkSize() {
    if (!capture_) return;
    // One look at the window a check serves both questions: each look is a round of requests to the
    // window server, five times a second for as long as the window is shared.
    auto bounds = services_.windows.bounds(windowID);
    if (bounds) {
        // One successful look starts the count again, so only misses in a row end the stream. The
        // exact comparison below reports a disappearance once, not at each later check.
        missingChecks_ = 0;
    } else if (++missingChecks_ == missingChecksForEnd) {
        reportEnd();
    }
    if (!isReshaping_) reconfigureFor(bounds);
    // A still window may send no further frame, so this retry is what gets a waiting one shown
    // once its limit has passed.
    processUnsettled();
}

void WindowStream::processUnsettled() {
    // Emptied before the call, because process may put the same frame aside again.
    if (auto waiting = std::exchange(unsettled_, std::nullopt))
        process(std::move(waiting->pixels), waiting->time, waiting->info, waiting->again);
}

void WindowStream::rememberForSharpening(const Picture& picture) {
    // A count above zero means a tick is already pending. Scheduling another would run two chains
    // side by side.
    bool idle = sharpenings_ < 1;
    lastPixels_ = picture;
    sharpenings_ = sharpeningRepeats;
    lastChange_ = queue_.clock().now();
    if (idle) scheduleSharpeningTick();
}

void WindowStream::scheduleSharpeningTick() {
    queue_.after(sharpeningTick, weakly([](WindowStream& self) { self.sharpeningTickFired(); }));
}

void WindowStream::sharpeningTickFired() {
    if (stopped_ || sharpenings_ <= 0 || !lastPixels_) {
        sharpenings_ = 0;
        return;
    }
    if (isHeld_ || heldFrame_) {
        // Waiting out a hold uses up none of the repeats.
        scheduleSharpeningTick();
        return;
    }
    TimePoint now = queue_.clock().now();
    // lastChange_ is not touched by sharpening, so once the picture is still, each tick encodes it
    // again until the repeats are used up. A new change refills them and restarts the wait.
    if (now - lastChange_ > stillAfter) {
        --sharpenings_;
        encode({lastPixels_->pixels, now, H264Encoder::Purpose::sharpen});
    }
    if (sharpenings_ > 0) scheduleSharpeningTick();
}

void WindowStream::reportEnd() {
    if (stopped_) return;
    outQueue_.async(weakly([](WindowStream& self) {
        // Checked again here, since stop may have cleared the callback after this was posted.
        if (self.onEnded) self.onEnded();
    }));
}

std::optional<NormalizedPoint> WindowStream::normalizedPoint(Point screen) const {
    auto b = services_.windows.bounds(windowID);
    // Written as negations so that a NaN size is refused too. For a window at x 100 and 400 wide,
    // x 200 gives 0.25; points outside the window give values below 0 or above 1.
    if (!b || !(b->width > 0) || !(b->height > 0)) return std::nullopt;
    return NormalizedPoint{static_cast<float>((screen.x - b->minX()) / b->width),
                           static_cast<float>((screen.y - b->minY()) / b->height)};
}

std::optional<Point> WindowStream::screenPoint(NormalizedPoint point) const {
    // Clamping would let a NaN through, so it is refused first. Finite values beyond the range
    // land on the window's edge: 1.5 becomes 1, the right or bottom one.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    auto b = services_.windows.bounds(windowID);
    if (!b) return std::nullopt;
    double x = std::clamp(double(point.x), 0.0, 1.0);
    double y = std::clamp(double(point.y), 0.0, 1.0);
    return Point{b->minX() + b->width * x, b->minY() + b->height * y};
}

}  // namespace mirl
