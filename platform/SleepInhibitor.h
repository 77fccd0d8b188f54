#pragma once
// Keeps the computer from going to sleep while idle, for as long as the returned token lives.
//
// Threads: the main thread. Without a login manager on the system bus there is nothing to ask: the
// token is empty and that is logged once.

#include <memory>
#include <string_view>

namespace mirl::platform {

class SleepInhibitor {
  public:
    /// Held while idle sleep is blocked; destroying it lets the computer sleep again.
    class Token {
      public:
        virtual ~Token() = default;
    };

    virtual ~SleepInhibitor() = default;
    /// `reason` is shown by the desktop to whoever asks why the computer does not sleep.
    virtual std::unique_ptr<Token> blockIdleSleep(std::string_view reason) = 0;
};

}  // namespace mirl::platform
