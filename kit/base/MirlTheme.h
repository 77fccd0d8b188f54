#pragma once
// The palette of the program's own windows: the panel, the settings and the away-from-home window.
// Each colour has a dark and a light variant, chosen each time it is drawn from the appearance it is
// drawn in, so a change of appearance needs nothing rebuilt. Constants; any thread may read them.

#include <cstdint>

namespace mirl::MirlTheme {

/// The appearance a colour is drawn in; `unknown` when the desktop does not say.
enum class Appearance { light, dark, unknown };

/// Red, green and blue, 0 to 255, fully opaque.
struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct Colour {
    Rgb dark, light;
    /// The dark variant in a dark appearance, the light one otherwise.
    constexpr Rgb in(Appearance appearance) const { return appearance == Appearance::dark ? dark : light; }
};

/// Panel and card background.
inline constexpr Colour surface{{23, 25, 28}, {255, 255, 255}};
/// Small filled shapes behind symbols and numbers.
inline constexpr Colour fill{{34, 37, 42}, {229, 229, 234}};
/// Main text and translucent overlays.
inline constexpr Colour primary{{242, 243, 245}, {17, 18, 20}};
inline constexpr Colour secondary{{155, 161, 170}, {95, 102, 112}};
/// Tint, selection and highlights.
inline constexpr Colour accent{{47, 211, 190}, {10, 125, 112}};
/// Done marks and all-good states.
inline constexpr Colour success{{48, 209, 88}, {27, 122, 53}};
/// Warnings and problems to fix.
inline constexpr Colour warning{{255, 214, 10}, {138, 90, 0}};

/// The link-quality dot when the link is good.
inline constexpr Colour good{{74, 222, 128}, {22, 140, 64}};
/// The link-quality dot when the link is fair.
inline constexpr Colour fair{{250, 204, 21}, {161, 118, 0}};

}  // namespace mirl::MirlTheme
