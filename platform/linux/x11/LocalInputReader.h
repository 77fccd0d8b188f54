#pragma once
// Turns the raw key and button events of the person's devices into what the input grab reports: Esc
// and the left button going down and up, and Ctrl+Super+Q. It follows which keys are held, across
// all of the person's keyboards, to tell the chord; modifiers held besides do not matter.
//
// Threads: that of the grab's connection.

#include <xcb/xcb.h>

#include <array>
#include <bitset>
#include <optional>

#include "platform/InputGrab.h"

namespace mirl::platform::x11 {

class LocalInputReader {
  public:
    /// Reads the keyboard map to find the keys; where it cannot be read, the keys of the standard
    /// keycode set stand in.
    explicit LocalInputReader(xcb_connection_t* connection);

    /// For a raw event of one of XInput 2's raw key or button types and its detail.
    std::optional<LocalInput> read(std::uint16_t rawType, std::uint32_t detail);

  private:
    bool anyHeld(const std::array<std::uint8_t, 2>& keys) const;

    std::uint8_t escape_;
    std::uint8_t q_;
    std::array<std::uint8_t, 2> controls_;
    std::array<std::uint8_t, 2> supers_;
    std::bitset<256> held_;
};

}  // namespace mirl::platform::x11
