#pragma once
// The size a host fits a shared window to, from the size a client says it can show.

#include <algorithm>
#include <cmath>
#include <optional>

namespace mirl::Viewport {

/// The longest side, in points, a fitted viewport may have.
inline constexpr double maximum = 2400;
/// The smallest width and height of a fitted viewport, in points.
inline constexpr double minimum = 200;

struct Size {
    double width;
    double height;
    bool operator==(const Size&) const = default;
};

/// Nothing for a side that is not a positive finite number. Otherwise the request scaled down, never
/// up, to a longest side of `maximum`, then each side raised to `minimum`. Not rounded.
inline std::optional<Size> fit(double width, double height) {
    if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0)) return std::nullopt;
    double scale = std::min(1.0, maximum / std::max(width, height));
    return Size{std::max(minimum, width * scale), std::max(minimum, height * scale)};
}

}  // namespace mirl::Viewport
