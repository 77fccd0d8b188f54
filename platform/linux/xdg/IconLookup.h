#pragma once
// Finds an icon's file by name in the icon themes, as the freedesktop.org icon theme rules lay them
// out: the desktop's theme and those it inherits, then hicolor, in every data folder, then
// /usr/share/pixmaps. Reads the environment and the disk on every call.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirl::platform::xdg {

/// The best file for the first of `names` that any theme has: a scalable one, else the smallest
/// bitmap at least `side` pixels, else the largest. Names that are paths are taken as they stand.
std::optional<std::filesystem::path> findIcon(const std::vector<std::string>& names, int side);

}  // namespace mirl::platform::xdg
