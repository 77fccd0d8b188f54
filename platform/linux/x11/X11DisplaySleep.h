#pragma once
// The X server's own keep-awake: its screen saver suspended for this client while a hold lives (which
// also stops display power management, and ends by itself if the program dies), and a reset of the
// saver with the display forced on to wake it.
//
// Threads: any, one call at a time; requests go out on the shared connection and are not waited for,
// except the extension checks made once when the service is made.

#include <memory>

#include "platform/DisplaySleep.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

class X11DisplaySleep final : public DisplaySleep {
  public:
    explicit X11DisplaySleep(std::shared_ptr<XcbConnection> x);

    void declareActivity() override;
    std::unique_ptr<Hold> keepAwake(std::string_view reason) override;

  private:
    class Suspension;

    std::shared_ptr<XcbConnection> x_;
    bool hasSaver_ = false;
    bool hasPowerManagement_ = false;
};

}  // namespace mirl::platform::x11
