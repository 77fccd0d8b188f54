#pragma once
// The desktop's own keep-awake, where its power manager offers the screen-saver inhibitor on the
// session bus: a hold keeps its own bus connection, so that the desktop lets go when the program
// dies, and asks the inhibitor to let go when it ends.
//
// Threads: any, one call at a time; each call waits at most a second for the desktop's answer.
// Without the service (many window managers have none) a hold is nothing, which is logged once.

#include "platform/DisplaySleep.h"

namespace mirl::platform {

class DesktopScreenSaver final : public DisplaySleep {
  public:
    void declareActivity() override;
    std::unique_ptr<Hold> keepAwake(std::string_view reason) override;

  private:
    bool reportedMissing_ = false;
};

}  // namespace mirl::platform
