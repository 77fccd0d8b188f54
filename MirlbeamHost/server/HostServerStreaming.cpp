// Bringing a stream up for the window the device picked: back on screen, fitted to the device, then
// captured; one silent retry, a check that a picture really comes, the window's end, new viewports, and
// two timing diagnostics (the switch trace and the server queue's stall watch).

#include "MirlbeamHost/server/HostServer.h"
#include "kit/base/Log.h"

namespace mirl {
namespace {

spdlog::logger& serverLog() {
    return log("server");
}

}  // namespace

void HostServer::startStreaming(platform::WindowID window, bool retry) {
    MIRL_ASSERT_ON(queue_);
    reset();
    auto found = windows_.find(window);
    if (found == windows_.end()) {
        tellPhone("That window is gone.");
        return;
    }
    platform::WindowRecord record = found->second;
    // The list the device chose from may be older than the terminal switch, and the app may have
    // opened a terminal inside itself since it was listed.
    if (record.owner) record.owner->givesShell = services_.windows.givesShell(record.owner->pid);
    if (!terminals().isAllowed() && givesShell(record)) {
        tellPhone(TerminalService::turnedOffText);
        return;
    }
    auto stream =
        WindowStream::make(record, queue_, {services_.windows, services_.capturer, services_.captureQueue});
    stream->retina = fitter_.retina();
    auto frameSeen = std::make_shared<bool>(false);
    stream->onConfig = lifetime_([this](const VideoConfig& config) { configReady(config); });
    stream->onFrame = lifetime_([this, frameSeen](const VideoFrame& frame) {
        *frameSeen = true;
        frameEncoded(frame);
    });
    std::weak_ptr<WindowStream> weakStream = stream;
    stream->onEnded = lifetime_([this, weakStream] {
        if (auto ended = weakStream.lock()) streamEnded(ended);
    });
    stream_ = stream;
    startStallWatch();

    TimePoint now = queue_.clock().now();
    switchTrace_ = SwitchTrace{now, std::nullopt, 0, 0};
    queue_.after(switchReportDelay, lifetime_([this, now] { reportSwitch(now); }));

    stream->setLink(pacer_.bitrate(), false);
    link_.isFull = false;
    openTabs_.insert(window);
    std::string appName = WindowCatalogue::windowInfo(record).appName;
    showing_ = appName;
    services_.runTask([this, record, stream, frameSeen, retry, appName, request = openRequest_.load()] {
        // A pick that another followed before a worker was free is not even brought back.
        if (request != openRequest_) return;
        bringUp(record, stream, frameSeen, retry, appName);
    });
}

void HostServer::bringUp(const platform::WindowRecord& window, const std::shared_ptr<WindowStream>& stream,
                         const std::shared_ptr<bool>& frameSeen, bool retry, const std::string& appName) {
    // Off the server queue: every wait here (the window coming back, the fitter, the capture's start)
    // would otherwise hold up the device's other messages.
    bool back = catalogue_.bringBack(window);
    queue_.async(lifetime_([this, back, stream, frameSeen, retry, appName] {
        // A stream that another took the place of meanwhile is neither fitted nor captured: a device
        // that picks window after window would otherwise have them all brought up in turn.
        if (stream != stream_) return;
        if (!back) {
            tellPhone("That window isn't open on the Mac any more.");
            return;
        }
        refit(stream, [this, stream, frameSeen, retry, appName] {
            services_.runTask([this, stream, frameSeen, retry, appName] {
                startCapture(stream, frameSeen, retry, appName);
            });
        });
    }));
}

void HostServer::startCapture(const std::shared_ptr<WindowStream>& stream,
                              const std::shared_ptr<bool>& frameSeen, bool retry,
                              const std::string& appName) {
    if (auto started = stream->startCapture(); !started) {
        queue_.async(lifetime_([this, error = started.error(), stream, retry] {
            captureFailed(error, stream, retry, stream->windowID);
        }));
        return;
    }
    queue_.after(pictureCheckDelay, lifetime_([this, frameSeen, stream, retry] {
                     checkPicture(frameSeen, stream, retry, stream->windowID);
                 }));
    bool available = input_->sidebarSupported(stream->pid);
    queue_.async(lifetime_([this, appName, available, stream] {
        sendSidebarAvailable(available, stream);
        // Also when the device has picked another window since: the status names the app whose
        // capture started last. Once nothing streams (the device stopped or left), it is not put back.
        if (stream_) report("Streaming " + appName + " to " + clientName_);
    }));
}

void HostServer::sendSidebarAvailable(bool available, const std::shared_ptr<WindowStream>& stream) {
    if (stream == stream_) sendToClient(msg::SidebarAvailable{available});
}

void HostServer::refit(const std::shared_ptr<WindowStream>& stream, std::function<void()> then) {
    MIRL_ASSERT_ON(queue_);
    if (stream != stream_) {
        if (then) then();
        return;
    }
    stream->beginReshape();
    std::optional<Size> size;
    if (viewport_) size = Size{viewport_->width, viewport_->height};
    // The fitter answers on its own queue; the rest happens back here.
    fitter_.show(stream->windowID, stream->pid, size, [this, stream, then = std::move(then)] {
        queue_.async(lifetime_([this, stream, then] {
            if (!openTabs_.contains(stream->windowID)) fitter_.returnWindow(stream->windowID);
            stream->endReshape();
            if (then) then();
        }));
    });
}

void HostServer::checkPicture(const std::shared_ptr<bool>& frameSeen,
                              const std::shared_ptr<WindowStream>& stream, bool retry,
                              platform::WindowID window) {
    MIRL_ASSERT_ON(queue_);
    if (*frameSeen || stream != stream_) return;
    if (retry) {
        tellPhone("The Mac isn't sending a picture of this window. Check that it's open there.");
        return;
    }
    serverLog().error("no picture after 3 s; trying again");
    startStreaming(window, true);
}

void HostServer::captureFailed(const std::string& error, const std::shared_ptr<WindowStream>& stream,
                               bool retry, platform::WindowID window) {
    MIRL_ASSERT_ON(queue_);
    if (stream != stream_) return;
    serverLog().error("capture: {}", error);
    if (retry)
        tellPhone("Capture failed: " + error);
    else
        startStreaming(window, true);
}

void HostServer::streamEnded(const std::shared_ptr<WindowStream>& stream) {
    MIRL_ASSERT_ON(queue_);
    if (stream != stream_) return;
    tellPhone("This window was closed on the Mac.");
    reset();
}

void HostServer::setViewport(float width, float height) {
    MIRL_ASSERT_ON(queue_);
    if (!std::isfinite(width) || !std::isfinite(height)) return;
    auto size = Viewport::fit(width, height);
    if (size == viewport_) return;
    viewport_ = size;
    serverLog().debug("viewport {} x {}", width, height);
    refitToViewport();
}

void HostServer::refitToViewport() {
    MIRL_ASSERT_ON(queue_);
    if (stream_ && refittingToViewport_.start()) refitToViewportNow();
}

void HostServer::refitToViewportNow() {
    if (stream_) {
        refit(stream_, [this] {
            if (refittingToViewport_.finish()) refitToViewportNow();
        });
    } else if (refittingToViewport_.finish()) {
        refitToViewportNow();
    }
}

void HostServer::releaseWindow(platform::WindowID window) {
    MIRL_ASSERT_ON(queue_);
    if (stream_ && stream_->windowID == window) reset();
    openTabs_.erase(window);
    fitter_.returnWindow(window);
}

void HostServer::reportSwitch(TimePoint at) {
    MIRL_ASSERT_ON(queue_);
    if (!switchTrace_ || switchTrace_->at != at) return;
    auto trace = *switchTrace_;
    switchTrace_.reset();
    auto firstMs = trace.firstFrame
                       ? std::chrono::duration_cast<std::chrono::milliseconds>(*trace.firstFrame).count()
                       : std::int64_t(-1000);
    serverLog().info("lag: switch: first picture after {} ms, {} KB, at most {} KB on the way, link {} kbps",
                     firstMs, trace.keyframe / 1000, trace.peak / 1000, std::int64_t(pacer_.speed() / 1000));
}

void HostServer::startStallWatch() {
    MIRL_ASSERT_ON(queue_);
    if (stallWatch_.isRunning()) return;
    stallExpected_ = queue_.clock().now() + stallWatchInterval;
    stallWatch_ = RepeatingTimer(
        queue_, stallWatchInterval, lifetime_([this] {
            TimePoint now = queue_.clock().now();
            if (auto late = now - stallExpected_; late > stallThreshold)
                serverLog().info(
                    "lag: server queue busy for {} ms",
                    std::chrono::duration_cast<std::chrono::milliseconds>(late + stallWatchInterval).count());
            stallExpected_ = now + stallWatchInterval;
        }));
}

}  // namespace mirl
