#pragma once
// The measures of the speed table, each on the scene of two programs as the viewer's person sees it.
// Each blocks the bench's thread for as long as it measures, some seconds; a scene that stops
// answering throws `std::runtime_error`. With MIRL_BENCH_PROFILE set to a folder, each still window
// is also profiled there: `perf record` of both programs, one file each time.

#include <string>
#include <utility>
#include <vector>

#include "bench/Measure.h"
#include "bench/TwoPrograms.h"

namespace mirl::bench {

/// Key presses in the viewer, one after another while the keys flow.
inline constexpr int keys = 120;

/// Per picture: grab, convert, encode, decode, convert; the median of the whole and of each step.
struct Floor {
    double whole = 0;
    double grab = 0, toYuv = 0, encode = 0, decode = 0, toRgb = 0;
};
Floor floorOf(TwoPrograms& scene, const TextWindow& window);

/// Key presses in the viewer to the changed number on its screen, each press `keyGap` after the last:
/// when each key was pressed, and when the bench saw it on the screen, for those it saw.
struct Keys {
    std::vector<Clock::time_point> pressed, seen;
    /// Seconds from each press to its sight.
    std::vector<double> latencies() const;
};
Keys keyToPixels(TwoPrograms& scene, const TextWindow& window);

/// Distinct pictures a second on the viewer's screen while the window scrolls continuously, from the
/// first to the last; also how often the window itself changed, and the peaks of resident memory on
/// either side.
struct Scrolled {
    double framesPerSecond = 0, drawnPerSecond = 0;
    long hostKb = 0, viewerKb = 0;
};
Scrolled scroll(TwoPrograms& scene, const TextWindow& window);

/// Parts of a core each program uses while nothing changes.
std::pair<double, double> still(TwoPrograms& scene);

/// After a click on `window`'s tab: when the view's pixels first change, and when the window's
/// picture as it is now first shows whole in it. The window changed while its tab was in the back, so
/// that a picture the viewer kept of it does not count.
struct Switched {
    double changed = 0, shown = 0;
};
Switched tabSwitch(TwoPrograms& scene, const TextWindow& window);

/// On a 2 Mbit/s link: how far the picture is behind while the window scrolls, once the pacer has
/// settled, and how long after the scrolling stops until it is sharp.
struct Slow {
    std::vector<double> lags;
    double sharpAfter = 0;
    double sharpPsnr = 0, stillPsnr = 0;
};
Slow slowLink(TwoPrograms& scene, const TextWindow& window);

}  // namespace mirl::bench
