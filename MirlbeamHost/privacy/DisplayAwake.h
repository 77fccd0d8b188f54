#pragma once
// Keeps the display awake while a device is admitted: a display that blanks may lock the session,
// and a locked one cannot be used from afar. Each admission also wakes the display.
//
// Threads: the server's queue.

#include <memory>

#include "platform/DisplaySleep.h"

namespace mirl {

class DisplayAwake {
  public:
    static constexpr const char* activityReason = "A device connected to Mirlbeam";
    static constexpr const char* holdReason = "A device is using Mirlbeam";

    explicit DisplayAwake(platform::DisplaySleep& display) : display_(display) {}

    /// Wakes the display, and keeps it on unless that is done already. A failed hold is tried again
    /// at the next one.
    void hold() {
        display_.declareActivity();
        if (!awake_) awake_ = display_.keepAwake(holdReason);
    }
    void release() { awake_.reset(); }

  private:
    platform::DisplaySleep& display_;
    std::unique_ptr<platform::DisplaySleep::Hold> awake_;
};

}  // namespace mirl
