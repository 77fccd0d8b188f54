#pragma once
// Timing diagnostics of the road of a key and of a picture. With MIRLBEAM_LAG_STAMPS set in the
// environment at start, each hop writes the log line "lag: <hop> <id> at <t> us", where <t> is the
// system's monotonic clock in microseconds: every program on one computer shares that clock, so the
// lines of a host and of a viewer on the same machine line up. A picture's id is its capture time in
// microseconds, which travels with it; a key's is 0.
//
// Threads: any. Without the variable a hop costs the test of a flag read once at start.

#include <chrono>
#include <cstdint>
#include <string_view>

namespace mirl::lag {

namespace detail {
extern const bool stamping;
void write(std::string_view hop, std::uint64_t id);
}  // namespace detail

/// Whether hops are stamped in this run.
inline bool stamping() {
    return detail::stamping;
}

/// A time on the monotonic clock as a picture's id, in microseconds: what its frame's presentation
/// time also gives.
inline std::uint64_t micros(std::chrono::steady_clock::time_point at) {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
    return us > 0 ? std::uint64_t(us) : 0;
}

/// Writes the hop's line now, when stamping.
inline void stamp(std::string_view hop, std::uint64_t id = 0) {
    if (detail::stamping) [[unlikely]]
        detail::write(hop, id);
}

}  // namespace mirl::lag
