#pragma once
// Whether a hardware keyboard is attached: any keyboard device other than the synthetic ones of the
// display server (its core and test keyboards).
//
// Threads: the main thread only; `onChange` is called there, after a keyboard came or went.

#include <functional>

namespace mirl::platform {

class KeyboardPresence {
  public:
    virtual ~KeyboardPresence() = default;
    virtual bool hasKeyboard() = 0;
    /// Replaces the earlier callback; called with nothing, the watch stops.
    virtual void watch(std::function<void()> onChange) = 0;
};

}  // namespace mirl::platform
