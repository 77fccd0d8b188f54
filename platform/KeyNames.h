#pragma once
// The names of this computer's keys by position: the XKB name ("AB03", "RTRN") of the key whose
// native scan code a key event carries, whatever the layout prints on it.
//
// Threads: the main thread, where key events arrive. A call may cost a round trip to the display
// server the first time. Nothing for a code no key has, or when the server cannot say.

#include <cstdint>
#include <optional>
#include <string>

namespace mirl::platform {

class KeyNames {
  public:
    virtual ~KeyNames() = default;
    virtual std::optional<std::string> nameOf(std::uint32_t scanCode) = 0;
};

}  // namespace mirl::platform
