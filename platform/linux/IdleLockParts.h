#pragma once
// The pieces of what decides when this computer locks itself, as each place that keeps them reads
// them: the X server's timers and the desktop's settings. The rule that puts them together is the
// idle folder's.
//
// Threads: any; plain values.

#include <algorithm>
#include <optional>
#include <string_view>

namespace mirl::platform {

/// The X server's own timers.
struct ServerIdleTimes {
    int screenSaverSeconds = 0;  ///< 0 when its screen saver is off.
    int displayOffMinutes = 0;   ///< 0 when its power management is off.
    bool operator==(const ServerIdleTimes&) const = default;
};

/// What the running desktop keeps; each value absent when the desktop has no such setting (or is not
/// one whose settings are known).
struct DesktopIdleLock {
    std::optional<int> screenSaverSeconds{};
    std::optional<int> displayOffMinutes{};
    /// Present only when the desktop's screen saver locks.
    std::optional<int> lockDelay{};
    bool operator==(const DesktopIdleLock&) const = default;
};

/// Whether two desktop names, as XDG_CURRENT_DESKTOP lists them, are the same: without regard to case.
inline bool sameDesktopName(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace mirl::platform
