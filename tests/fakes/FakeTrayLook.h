#pragma once
// A tray that tells its icons' colour, or not, and shows one background everywhere.

#include <optional>

#include "platform/TrayLook.h"

namespace mirl::test {

class FakeTrayLook final : public platform::TrayLook {
  public:
    std::optional<MirlTheme::Rgb> iconColour() override { return told; }
    std::optional<MirlTheme::Rgb> colourAt(Rect) override { return background; }

    std::optional<MirlTheme::Rgb> told;
    std::optional<MirlTheme::Rgb> background;
};

}  // namespace mirl::test
