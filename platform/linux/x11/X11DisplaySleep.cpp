#include "platform/linux/x11/X11DisplaySleep.h"

#include <xcb/dpms.h>
#include <xcb/screensaver.h>

#include "kit/base/Log.h"

namespace mirl::platform::x11 {

/// One suspension of the screen saver; the server counts them per client.
class X11DisplaySleep::Suspension final : public Hold {
  public:
    explicit Suspension(std::shared_ptr<XcbConnection> x) : x_(std::move(x)) {
        x_->forget(xcb_screensaver_suspend_checked(x_->get(), 1));
    }
    ~Suspension() override { x_->forget(xcb_screensaver_suspend_checked(x_->get(), 0)); }
    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;

  private:
    std::shared_ptr<XcbConnection> x_;
};

X11DisplaySleep::X11DisplaySleep(std::shared_ptr<XcbConnection> x) : x_(std::move(x)) {
    auto* connection = x_->get();
    const auto* saver = xcb_get_extension_data(connection, &xcb_screensaver_id);
    // The suspension came with version 1.1 of the extension.
    if (saver && saver->present)
        if (auto version = x_->reply(xcb_screensaver_query_version_reply,
                                     xcb_screensaver_query_version(connection, 1, 1)))
            hasSaver_ = version->server_major_version > 1 ||
                        (version->server_major_version == 1 && version->server_minor_version >= 1);
    if (!hasSaver_)
        log("display").info("the X server cannot suspend its screen saver: the display may blank");
    const auto* power = xcb_get_extension_data(connection, &xcb_dpms_id);
    hasPowerManagement_ = power && power->present &&
                          x_->reply(xcb_dpms_get_version_reply, xcb_dpms_get_version(connection, 1, 1));
}

void X11DisplaySleep::declareActivity() {
    x_->forget(xcb_force_screen_saver_checked(x_->get(), XCB_SCREEN_SAVER_RESET));
    if (hasPowerManagement_) x_->forget(xcb_dpms_force_level_checked(x_->get(), XCB_DPMS_DPMS_MODE_ON));
}

std::unique_ptr<DisplaySleep::Hold> X11DisplaySleep::keepAwake(std::string_view) {
    if (!hasSaver_) return nullptr;
    return std::make_unique<Suspension>(x_);
}

}  // namespace mirl::platform::x11
