#include "platform/linux/x11/X11WindowCapturer.h"

#include "kit/base/Log.h"
#include "platform/linux/x11/CaptureSupport.h"
#include "platform/linux/x11/X11WindowCapture.h"
#include "platform/linux/x11/Xcb.h"

namespace mirl::platform {

double X11WindowCapturer::pointPixelScale(WindowID /*window*/) {
    // X11 has one density for every screen, so every window is drawn at the desktop's scale.
    auto opened = x11::connect(display_);
    return opened ? x11::desktopScale(opened->connection.get(), opened->root) : 1;
}

bool X11WindowCapturer::isAllowed() {
    std::lock_guard hold(mutex_);
    if (!allowed_) {
        auto problem = x11::captureProblem(display_);
        if (problem) log("capture").warn("windows cannot be captured: {}", *problem);
        allowed_ = !problem;
    }
    return *allowed_;
}

std::expected<std::unique_ptr<WindowCapture>, std::string> X11WindowCapturer::start(
    WindowID window, const CaptureSettings& settings, Queue& deliverOn,
    std::function<void(CapturedFrame)> onFrame, std::function<void(std::string)> onStopped) {
    if (settings.width < 1 || settings.height < 1 || settings.width > PixelBuffer::maxSide ||
        settings.height > PixelBuffer::maxSide)
        return std::unexpected("The capture size is not possible.");
    auto delivery = std::make_shared<x11::X11WindowCapture::Delivery>(deliverOn, std::move(onFrame),
                                                                      std::move(onStopped));
    auto capture = x11::X11WindowCapture::start(display_, window, settings, std::move(delivery));
    if (!capture) return std::unexpected(capture.error());
    return std::unique_ptr<WindowCapture>(std::move(*capture));
}

}  // namespace mirl::platform
