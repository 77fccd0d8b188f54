#pragma once
// The screens of an X11 desktop through RandR: each output that a CRTC drives is a screen, its id the
// output's. The extra screen is a spare output given a mode of its own (see `ExtraScreen.h`).
//
// Threads: any, as `Displays.h` says.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Displays.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

struct Screen;
class ExtraScreen;

class X11Displays final : public Displays {
  public:
    /// `own` is the extra screen this program makes: a screen showing a mode of its name is taken for
    /// it, with its vendor, even when an earlier run left it behind.
    X11Displays(std::shared_ptr<XcbConnection> connection, const VirtualDisplaySpec& own);

    std::vector<DisplayID> online() override;
    std::optional<DisplayID> mainDisplay() override;
    std::uint32_t vendor(DisplayID display) override;
    bool isActive(DisplayID display) override;
    std::optional<Rect> bounds(DisplayID display) override;
    double pixelsPerPoint(DisplayID display) override;

    bool canAddVirtual() override;
    std::unique_ptr<VirtualDisplay> addVirtual(const VirtualDisplaySpec& spec) override;
    std::vector<std::uint32_t> removeLeftover(const std::string& name) override;
    bool setOrigin(DisplayID display, Point origin) override;

    std::size_t gammaSize(DisplayID display) override;
    std::optional<GammaRamp> gamma(DisplayID display) override;
    bool setGamma(DisplayID display, const GammaRamp& ramp) override;

  private:
    std::optional<Screen> screen(DisplayID display);

    std::shared_ptr<XcbConnection> x_;
    /// Set once the server showed, in this run, that its outputs do not become screens.
    std::atomic<bool> outputsRefused_{false};
    std::mutex knownLock_;
    /// The names and vendors of the extra screens this run knows.
    std::vector<std::pair<std::string, std::uint32_t>> known_;
    /// The extra screen while it lives, to move it.
    std::mutex extraLock_;
    ExtraScreen* extra_ = nullptr;
};

}  // namespace mirl::platform::x11
