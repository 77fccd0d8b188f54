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
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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

/// Every measure of one window, while its tab shows.
void measure(TwoPrograms& scene, const TextWindow& window, double floor, std::vector<Row>& rows) {
    auto size = window.size();
    scene.focusView();
    auto latencies = keyToPixels(scene, window);
    double median = percentile(latencies, 0.5), p95 = percentile(latencies, 0.95);
    auto floorText = format(floor * 1e3, 1, " ms");
    rows.push_back({"key to changed pixels, median", size,
                    format(median * 1e3, 1, " ms") + std::string(" (") + format(median / floor, 2, "x)"),
                    floorText, "at most 2x floor", median <= 2 * floor});
    rows.push_back({"key to changed pixels, 95th percentile", size,
                    format(p95 * 1e3, 1, " ms") + std::string(" (") + format(p95 / floor, 2, "x)"), floorText,
                    "at most 3x floor", p95 <= 3 * floor});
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
}

}  // namespace
}  // namespace mirl::bench

int main() {
    using namespace mirl::bench;
    try {
        double load = loadAverage();
        TwoPrograms scene;
        double smallFloor = floorOf(scene, scene.small), bigFloor = floorOf(scene, scene.big);
        scene.start();
        std::vector<Row> rows;
        measure(scene, scene.small, smallFloor, rows);
        std::vector<Switched> toBig, toSmall;
        for (int i = 0; i < switches; ++i) {
            toBig.push_back(tabSwitch(scene, scene.big));
            std::this_thread::sleep_for(1500ms);
            toSmall.push_back(tabSwitch(scene, scene.small));
            std::this_thread::sleep_for(1500ms);
        }
        tabSwitch(scene, scene.big);
        std::this_thread::sleep_for(1500ms);
        measure(scene, scene.big, bigFloor, rows);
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
    } catch (const std::exception& e) {
        std::fprintf(stderr, "speed table: %s\n", e.what());
        return 1;
    }
}
