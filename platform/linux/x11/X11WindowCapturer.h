#pragma once
// Window capture on an X server with Composite, Damage and shared memory: the window is redirected
// off screen, so its pixels stay its own while it is covered or partly outside the screens, and a
// frame is read whenever the server reports damage to it or to one of its menus and dialogs.
//
// While the window is unmapped, minimised or on another workspace, one blank frame goes out and
// then nothing until it is back. A window that joins the picture (a menu that opens) is drawn from
// its first damage on, so that what lay beneath it never shows.
//
// Each capture has a thread and a connection of its own; see `platform/WindowCapture.h` for the
// threads that call in.

#include <mutex>
#include <optional>
#include <string>

#include "platform/WindowCapture.h"

namespace mirl::platform {

class X11WindowCapturer final : public WindowCapturer {
  public:
    /// On `display` (":N"), or the `DISPLAY` variable's when empty.
    explicit X11WindowCapturer(std::string display = {}) : display_(std::move(display)) {}

    /// The desktop's scale; the capture never draws a window larger than the server does.
    double pointPixelScale(WindowID window) override;
    /// Asks the server once; its extensions do not change while it runs.
    bool isAllowed() override;

    std::expected<std::unique_ptr<WindowCapture>, std::string> start(
        WindowID window, const CaptureSettings& settings, Queue& deliverOn,
        std::function<void(CapturedFrame)> onFrame, std::function<void(std::string)> onStopped) override;

  private:
    std::string display_;
    std::mutex mutex_;
    std::optional<bool> allowed_;
};

}  // namespace mirl::platform
