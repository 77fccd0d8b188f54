#pragma once
// What every measurement here shares.

#include <algorithm>
#include <chrono>

namespace mirl::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

/// The smallest of a few runs' results, the one least disturbed by the rest of the machine.
template <class F>
double best(int runs, F f) {
    double fastest = 1e30;
    for (int i = 0; i < runs; ++i) fastest = std::min(fastest, f());
    return fastest;
}

}  // namespace mirl::bench
