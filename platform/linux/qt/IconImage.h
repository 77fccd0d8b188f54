#pragma once
// Draws an icon file (SVG, PNG, XPM) into a square PNG. Qt's raster painting needs no running
// application, so any thread may call this.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace mirl::platform::qt {

/// The picture in `file`, scaled to fit `side` x `side` pixels with its proportions kept and centred
/// on transparency, as an RGBA PNG; nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> iconPNG(const std::filesystem::path& file, int side);

}  // namespace mirl::platform::qt
