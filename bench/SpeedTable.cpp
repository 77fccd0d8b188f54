// The speed table: the host and the viewer as real programs on two X servers, sharing windows of
// dense text at 1280x800 and 2000x1600, measured as the viewer's person sees them (on the viewer's
// screen) against a floor measured in the same run on the same window: a bare grab, conversion,
// encoding, decoding and conversion back of one picture.
//
// It starts desktops and a second host of its own, so it runs inside `tests/desktop/isolated`
// (bench/run does that).

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/KeyRoad.h"
#include "bench/SpeedMeasures.h"

namespace mirl::bench {
namespace {

using namespace std::chrono_literals;

constexpr int switches = 5;

struct Row {
    std::string measure, size, figure, floor, goal;
    bool met = false;
};

/// `value` with `decimals` digits after the point, then `unit`.
std::string format(double value, int decimals, const std::string& unit = "") {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text + unit;
}

/// The machine's load over the last minute: the figures are only as good as the machine was quiet.
double loadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = 0;
    file >> load;
    return load;
}

void print(const std::vector<Row>& rows, double loadBefore) {
    std::printf("Host and viewer as two programs on two X servers, dense text (speed table)\n");
    std::printf("  load average %.1f at the start, %.1f at the end, on %ld processors\n", loadBefore,
                loadAverage(), sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("  %-46s %-10s %-36s %-10s %-18s %s\n", "measure", "size", "measured", "floor", "goal", "");
    for (const auto& r : rows)
        std::printf("  %-46s %-10s %-36s %-10s %-18s %s\n", r.measure.c_str(), r.size.c_str(),
                    r.figure.c_str(), r.floor.c_str(), r.goal.c_str(), r.met ? "met" : "MISSED");
}

/// One window's key roads beside its floor.
struct Road {
    std::string size;
    Floor floor;
    KeyRoad road;
};

/// The bare step that a hop does, in seconds; nothing for a hop without one.
std::optional<double> bareStep(std::string_view hop, const Floor& floor) {
    if (hop == "grabbed") return floor.grab;
    if (hop == "converted") return floor.toYuv;
    if (hop == "encoded") return floor.encode;
    if (hop == "decoded") return floor.decode;
    if (hop == "to rgb") return floor.toRgb;
    return std::nullopt;
}

/// The median of each hop of a key's road, beside the bare step it does, for each window.
void print(const std::vector<Road>& roads) {
    std::printf(
        "\nOne key's road, hop by hop, in ms: each hop ends at its stamp; median, 95th percentile, and\n"
        "the bare step that the floor times for it\n");
    std::printf("  %-12s", "hop");
    for (const auto& r : roads) std::printf(" %-9s %-7s %-7s", r.size.c_str(), "95th", "floor");
    std::printf("\n");
    for (std::size_t h = 0; h < hopCount; ++h) {
        std::printf("  %-12s", std::string(keyHops[h]).c_str());
        for (const auto& r : roads) {
            auto bare = bareStep(keyHops[h], r.floor);
            std::printf(" %-9s %-7s %-7s", format(percentile(r.road.hops[h], 0.5) * 1e3, 2).c_str(),
                        format(percentile(r.road.hops[h], 0.95) * 1e3, 2).c_str(),
                        bare ? format(*bare * 1e3, 2).c_str() : "");
        }
        std::printf("\n");
    }
    std::printf("  %-12s", "all hops");
    for (const auto& r : roads) {
        double sum = 0;
        for (const auto& hop : r.road.hops) sum += percentile(hop, 0.5);
        std::printf(" %-9s %-7s %-7s", format(sum * 1e3, 2).c_str(), "",
                    format(r.floor.whole * 1e3, 2).c_str());
    }
    std::printf("\n  %-12s", "keys traced");
    for (const auto& r : roads) {
        auto traced = std::to_string(r.road.traced) + " of " + std::to_string(r.road.keys);
        std::printf(" %-25s", traced.c_str());
    }
    std::printf("\n");
}

/// Every measure of one window, while its tab shows; gives its key roads.
Road measure(TwoPrograms& scene, const TextWindow& window, const Floor& floors, std::vector<Row>& rows) {
    auto size = window.size();
    double floor = floors.whole;
    scene.focusView();
    auto keyRun = keyToPixels(scene, window);
    Road road{
        size, floors,
        traceKeys(keyRun.pressed, keyRun.seen, scene.hostProgram().output(), scene.viewerProgram().output())};
    auto latencies = keyRun.latencies();
    double median = percentile(latencies, 0.5), p95 = percentile(latencies, 0.95);
    auto floorText = format(floor * 1e3, 1, " ms");
    rows.push_back({"key to changed pixels, median", size,
                    format(median * 1e3, 1, " ms") + std::string(" (") + format(median / floor, 2, "x)"),
                    floorText, "at most 1.4x floor", median <= 1.4 * floor});
    rows.push_back({"key to changed pixels, 95th percentile", size,
                    format(p95 * 1e3, 1, " ms") + std::string(" (") + format(p95 / floor, 2, "x)"), floorText,
                    "at most 1.8x floor", p95 <= 1.8 * floor});
    if (int(latencies.size()) < keys)
        rows.back().figure += " [" + std::to_string(latencies.size()) + " of " + std::to_string(keys) + "]";

    auto scrolled = scroll(scene, window);
    rows.push_back(
        {"scrolling, distinct frames a second", size,
         format(scrolled.framesPerSecond, 1) + " (window " + format(scrolled.drawnPerSecond, 0) + ")", "",
         "60", scrolled.framesPerSecond >= 59.5});
    if (&window == &scene.small) {
        rows.push_back({"resident memory, host, while streaming", size,
                        format(double(scrolled.hostKb) / 1024, 0, " MB"), "", "at most 150 MB",
                        scrolled.hostKb <= 150 * 1024});
        rows.push_back({"resident memory, viewer, while streaming", size,
                        format(double(scrolled.viewerKb) / 1024, 0, " MB"), "", "at most 150 MB",
                        scrolled.viewerKb <= 150 * 1024});
    }
    auto [host, viewer] = still(scene);
    rows.push_back(
        {"still window, host", size, format(host * 100, 2, " % of a core"), "", "under 1 %", host < 0.01});
    rows.push_back({"still window, viewer", size, format(viewer * 100, 2, " % of a core"), "", "under 1 %",
                    viewer < 0.01});

    auto slow = slowLink(scene, window);
    double lag = percentile(slow.lags, 0.95);
    rows.push_back({"2 Mbit/s, scrolling: behind, 95th percentile", size,
                    format(lag * 1e3, 0, " ms") + std::string(" (median ") +
                        format(percentile(slow.lags, 0.5) * 1e3, 0, ")"),
                    "", "at most 400 ms", !slow.lags.empty() && lag <= 0.4});
    rows.push_back({"2 Mbit/s: sharp after stopping", size,
                    format(slow.sharpAfter, 2, " s") + std::string(" (") + format(slow.sharpPsnr, 1, " dB") +
                        std::string(" of ") + format(slow.stillPsnr, 1, ")"),
                    "", "within 2 s", slow.sharpAfter <= 2});
    std::this_thread::sleep_for(3s);  // The pacer finds the free link again.
    return road;
}

}  // namespace
}  // namespace mirl::bench

int main() {
    using namespace mirl::bench;
    try {
        double load = loadAverage();
        TwoPrograms scene;
        auto smallFloor = floorOf(scene, scene.small), bigFloor = floorOf(scene, scene.big);
        scene.start();
        std::vector<Row> rows;
        std::vector<Road> roads;
        roads.push_back(measure(scene, scene.small, smallFloor, rows));
        std::vector<Switched> toBig, toSmall;
        for (int i = 0; i < switches; ++i) {
            toBig.push_back(tabSwitch(scene, scene.big));
            std::this_thread::sleep_for(1500ms);
            toSmall.push_back(tabSwitch(scene, scene.small));
            std::this_thread::sleep_for(1500ms);
        }
        tabSwitch(scene, scene.big);
        std::this_thread::sleep_for(1500ms);
        roads.push_back(measure(scene, scene.big, bigFloor, rows));
        for (auto& [times, window] : {std::pair{toSmall, &scene.small}, std::pair{toBig, &scene.big}}) {
            std::vector<double> shown, changed;
            for (const auto& t : times) {
                shown.push_back(t.shown);
                changed.push_back(t.changed);
            }
            double median = percentile(shown, 0.5);
            rows.push_back({"tab switch to its whole first picture, median", window->size(),
                            format(median * 1e3, 0, " ms") + " (worst " +
                                format(percentile(shown, 1) * 1e3, 0) + ", first change " +
                                format(percentile(changed, 0.5) * 1e3, 0) + ")",
                            "", "within 150 ms", median <= 0.15});
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.measure < b.measure; });
        print(rows, load);
        print(roads);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "speed table: %s\n", e.what());
        return 1;
    }
}
