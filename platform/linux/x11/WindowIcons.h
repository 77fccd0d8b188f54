#pragma once
// The icons that windows carry themselves (`_NET_WM_ICON`), as PNG files of one size.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

/// The largest icon of any of `windows`, scaled to `side` x `side` pixels (its proportions kept,
/// centred on transparency), RGBA, as a PNG file; nothing when none has one.
std::optional<std::vector<std::uint8_t>> largestIconPNG(const XcbConnection& x,
                                                        const std::vector<xcb_window_t>& windows, int side);

}  // namespace mirl::platform::x11
