/*
 * Keeps the names and factors of the size rule in one table, read by index when given a Fit and by
 * search when given a name.
 */
#include "MirlbeamHost/viewer/SessionTypes.h"

#include <array>

namespace mirl {
namespace {

struct FitRow {
    Fit fit;
    std::string_view raw;
    double scale;
};
// Rows must stand in the enum's order, because rawValue and scale use the enum's number as the
// index: Fit::small is 2 and finds 1.8.
constexpr std::array<FitRow, 4> fits = {{
    {Fit::large, "large", 1.0},
    {Fit::medium, "medium", 1.4},
    {Fit::small, "small", 1.8},
    {Fit::original, "original", 0},
}};

}  // namespace

std::string_view rawValue(Fit fit) {
    return fits.at(std::size_t(fit)).raw;
}

std::optional<Fit> fitFromRaw(std::string_view raw) {
    for (const auto& row : fits)
        if (row.raw == raw) return row.fit;
    return std::nullopt;
}

double scale(Fit fit) {
    return fits.at(std::size_t(fit)).scale;
}

}  // namespace mirl
