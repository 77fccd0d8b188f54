#pragma once
// What powers this computer.
//
// Threads: any. It reads a few small files each time and never fails.

namespace mirl::platform {

class PowerSupply {
  public:
    virtual ~PowerSupply() = default;
    /// True when the computer runs on a battery of its own (a laptop's); a mouse's or a phone's
    /// battery does not count. False when nothing can be read.
    virtual bool hasBattery() = 0;
};

}  // namespace mirl::platform
