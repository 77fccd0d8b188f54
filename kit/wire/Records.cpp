/*
 * Hashes windows and apps over their fields, and turns raw bytes into scroll phases.
 */
#include "kit/wire/Records.h"

#include <functional>

namespace mirl {
namespace {

// Depends on the order of its arguments, so swapped field values normally hash differently;
// unsigned overflow just wraps.
std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

const AppInfo& AppInfo::terminal() {
    static const AppInfo instance{"mirlbeam.terminal", "Terminal"};
    return instance;
}

std::optional<Scroll::Phase> Scroll::phaseFromRaw(std::uint8_t raw) {
    // 0 and 4 are refused, since the cast alone would accept them.
    if (raw < 1 || raw > 3) return std::nullopt;
    return static_cast<Phase>(raw);
}

}  // namespace mirl

std::size_t std::hash<mirl::WindowInfo>::operator()(const mirl::WindowInfo& w) const noexcept {
    using mirl::combine;
    std::hash<mirl::Text> text;
    std::size_t h = std::hash<std::uint32_t>{}(w.id);
    h = combine(h, text(w.appName));
    // An absent ID adds 0, a present one is first mixed with 1, which keeps absent and empty
    // apart.
    h = combine(h, w.bundleID ? combine(1, text(*w.bundleID)) : 0);
    h = combine(h, text(w.title));
    h = combine(h, std::hash<std::int64_t>{}(w.width));
    return combine(h, std::hash<std::int64_t>{}(w.height));
}

std::size_t std::hash<mirl::AppInfo>::operator()(const mirl::AppInfo& a) const noexcept {
    std::hash<mirl::Text> text;
    return mirl::combine(text(a.bundleID), text(a.name));
}
