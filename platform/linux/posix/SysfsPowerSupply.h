#pragma once
// The computer's batteries as the kernel lists its power supplies: a folder per supply, each with a
// `type` file ("Battery", "Mains", "USB", ...) and, for the batteries of attached devices such as a
// mouse, a `scope` of "Device".

#include <filesystem>

#include "platform/PowerSupply.h"

namespace mirl::platform {

class SysfsPowerSupply final : public PowerSupply {
  public:
    explicit SysfsPowerSupply(std::filesystem::path folder = "/sys/class/power_supply")
        : folder_(std::move(folder)) {}

    bool hasBattery() override;

  private:
    std::filesystem::path folder_;
};

}  // namespace mirl::platform
