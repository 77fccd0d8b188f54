#pragma once
// Keeps the display from blanking while a device works this computer from afar, and wakes it when a
// device arrives: a display that blanks may lock the session, and a locked one cannot be used.
//
// Threads: one thread at a time (the server's queue). Nothing blocks for long. A service that is
// missing (no screen saver extension, no desktop inhibitor) costs that one ability and one log line:
// `keepAwake` then gives nothing.

#include <memory>
#include <string_view>
#include <vector>

namespace mirl::platform {

class DisplaySleep {
  public:
    /// Keeps the display on for as long as it lives.
    class Hold {
      public:
        virtual ~Hold() = default;
    };

    virtual ~DisplaySleep() = default;
    /// Wakes the display and restarts its idle timers, as a local key press would.
    virtual void declareActivity() = 0;
    /// `reason` is shown by the desktop to whoever asks why the display stays on.
    virtual std::unique_ptr<Hold> keepAwake(std::string_view reason) = 0;
};

/// Several ways of keeping the display on, asked together: the hold holds while any of them holds.
class DisplaySleepGroup final : public DisplaySleep {
  public:
    explicit DisplaySleepGroup(std::vector<DisplaySleep*> members) : members_(std::move(members)) {}

    void declareActivity() override {
        for (auto* member : members_) member->declareActivity();
    }
    std::unique_ptr<Hold> keepAwake(std::string_view reason) override {
        auto group = std::make_unique<Holds>();
        for (auto* member : members_)
            if (auto hold = member->keepAwake(reason)) group->holds.push_back(std::move(hold));
        if (group->holds.empty()) return nullptr;
        return group;
    }

  private:
    struct Holds final : Hold {
        std::vector<std::unique_ptr<Hold>> holds;
    };
    std::vector<DisplaySleep*> members_;
};

}  // namespace mirl::platform
