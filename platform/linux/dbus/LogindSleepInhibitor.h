#pragma once
// Idle sleep held off by the login manager's inhibitor lock. The lock is a file descriptor that the
// manager hands out; it lasts exactly as long as some process keeps it open.

#include "platform/SleepInhibitor.h"

namespace mirl::platform {

class LogindSleepInhibitor final : public SleepInhibitor {
  public:
    /// Asks the login manager on the system bus, and waits for its answer at most a second.
    std::unique_ptr<Token> blockIdleSleep(std::string_view reason) override;

  private:
    bool reportedMissing_ = false;
};

}  // namespace mirl::platform
