// The speed table: the host and the viewer as real programs on two X servers, sharing windows of
// dense text at 1280x800 and 2000x1600, measured as the viewer's person sees them (on the viewer's
// screen) against a floor measured in the same run on the same window: a bare grab, conversion,
// encoding, decoding and conversion back of one picture.
//
// It starts desktops and a second host of its own, so it runs inside `tests/desktop/isolated`
// (bench/run does that).

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/BarePipeline.h"
#include "bench/Link.h"
#include "bench/Sharpness.h"
#include "bench/TwoPrograms.h"

namespace mirl::bench {
namespace {

constexpr int floorRounds = 40;
constexpr int keys = 120;
constexpr auto keyGap = 80ms;     ///< A steady typist's pace.
constexpr auto scrollStep = 8ms;  ///< Faster than frames can go.
constexpr auto scrollTime = 4s;
constexpr auto stillTime = 10s;
constexpr auto pacerSettles = 6s;  ///< Scrolling on the slow link before the lag counts.
constexpr auto lagTime = 6s;
constexpr auto sharpPatience = 5s;
constexpr double sharpTolerance = 1.0;  ///< dB below the still picture's over a free link.

/// Per picture: grab, convert, encode, decode, convert; the median.
double floorOf(TwoPrograms& scene, const TextWindow& window) {
    BarePipeline bare(scene.hosts.host.displayName(), xcb_window_t(window.app.window().id), window.width,
                      window.height);
    std::vector<double> times;
    for (int i = 0; i < floorRounds; ++i) {
        window.app.command("scroll");
        std::this_thread::sleep_for(20ms);
        times.push_back(bare.roundTrip());
    }
    // Put back where it was: the stamp counts scrolls too.
    window.app.command("stamp " + std::to_string(window.firstStamp));
    return percentile(times, 0.5);
}

/// Key presses in the viewer to the changed number on its screen, each press `keyGap` after the last.
std::vector<double> keyToPixels(TwoPrograms& scene, const TextWindow& window) {
    auto first = scene.stamp(window);
    if (!first) throw std::runtime_error("no number on the viewer's picture");
    std::vector<Clock::time_point> pressed;
    std::vector<double> latencies;
    auto next = Clock::now();
    int shown = *first;
    auto until = Clock::now() + keys * keyGap + 2s;
    while (Clock::now() < until && int(latencies.size()) < keys) {
        if (int(pressed.size()) < keys && Clock::now() >= next) {
            pressed.push_back(Clock::now());
            scene.person().keyDown("a");
            scene.person().keyUp("a");
            next += keyGap;
        }
        auto now = scene.stamp(window);
        auto at = Clock::now();
        if (!now || *now <= shown) continue;
        shown = *now;
        // Each press moves the number by one: every press up to the one shown has reached the screen.
        while (int(latencies.size()) < std::min(shown - *first, int(pressed.size())))
            latencies.push_back(seconds(at - pressed[latencies.size()]));
    }
    return latencies;
}

/// Distinct pictures a second on the viewer's screen while the window scrolls continuously; also
/// peaks of resident memory on either side.
struct Scrolled {
    double framesPerSecond = 0;
    long hostKb = 0, viewerKb = 0;
};
Scrolled scroll(TwoPrograms& scene, const TextWindow& window) {
    Scrolled result;
    int distinct = 0;
    std::optional<int> last;
    auto start = Clock::now(), next = start;
    while (Clock::now() - start < scrollTime) {
        if (Clock::now() >= next) {
            window.app.command("scroll");
            next += scrollStep;
            result.hostKb = std::max(result.hostKb, statusField(scene.hostProgram().pid(), "VmRSS"));
            result.viewerKb = std::max(result.viewerKb, statusField(scene.viewerProgram().pid(), "VmRSS"));
        }
        auto now = scene.stamp(window);
        if (now && now != last) ++distinct;
        if (now) last = now;
    }
    result.framesPerSecond = distinct / seconds(Clock::now() - start);
    return result;
}

/// Parts of a core each program uses while nothing changes.
std::pair<double, double> still(TwoPrograms& scene) {
    std::this_thread::sleep_for(2s);
    auto host = processorSeconds(scene.hostProgram().pid());
    auto viewer = processorSeconds(scene.viewerProgram().pid());
    std::this_thread::sleep_for(stillTime);
    return {(processorSeconds(scene.hostProgram().pid()) - host) / seconds(stillTime),
            (processorSeconds(scene.viewerProgram().pid()) - viewer) / seconds(stillTime)};
}

/// The first picture after a click on `window`'s tab: the view's pixels change.
double tabSwitch(TwoPrograms& scene, const TextWindow& window) {
    auto view = scene.content(window);
    Rect whole = {std::min(view.x, scene.content(scene.small).x),
                  std::min(view.y, scene.content(scene.small).y),
                  std::max(view.width, scene.content(scene.small).width),
                  std::max(view.height, scene.content(scene.small).height)};
    scene.screen.read(whole);
    auto before = scene.screen.hash();
    auto pressed = scene.clickTab(window);
    while (Clock::now() - pressed < 5s) {
        scene.screen.read(whole);
        if (scene.screen.hash() != before) return seconds(Clock::now() - pressed);
    }
    return 5;
}

/// On a 2 Mbit/s link: how far the picture is behind while the window scrolls, once the pacer has
/// settled, and how long after the scrolling stops until it is sharp.
struct Slow {
    std::vector<double> lags;
    double sharpAfter = 0;
    double sharpPsnr = 0, stillPsnr = 0;
};
Slow slowLink(TwoPrograms& scene, const TextWindow& window) {
    Slow result;
    result.stillPsnr = lumaPsnr(shoot(scene.screen, scene.content(window)), window.app.picture());
    LimitedLink limit("2mbit", scene.hosts.host.folder() / "link.log");
    auto first = scene.stamp(window).value_or(window.firstStamp);
    std::vector<Clock::time_point> sent;
    auto start = Clock::now(), next = start;
    while (Clock::now() - start < pacerSettles + lagTime) {
        if (Clock::now() >= next) {
            window.app.command("scroll");
            sent.push_back(Clock::now());
            next += scrollStep;
        }
        auto shown = scene.stamp(window);
        int index = shown ? *shown - first - 1 : -1;
        if (Clock::now() - start > pacerSettles && index >= 0 && index < int(sent.size()))
            result.lags.push_back(seconds(Clock::now() - sent[std::size_t(index)]));
        std::this_thread::sleep_for(1ms);
    }
    auto stopped = Clock::now();
    auto changes = recordChanges(scene.screen, scene.content(window), sharpPatience);
    auto host = window.app.picture();
    result.sharpAfter = seconds(sharpPatience);
    for (const auto& change : changes) {
        result.sharpPsnr = lumaPsnr(change, host);
        if (result.sharpPsnr >= result.stillPsnr - sharpTolerance) {
            result.sharpAfter = seconds(change.at - stopped);
            break;
        }
    }
    return result;
}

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

void print(const std::vector<Row>& rows) {
    std::printf("Host and viewer as two programs on two X servers, dense text (speed table)\n");
    std::printf("  %-44s %-10s %-22s %-10s %-18s %s\n", "measure", "size", "measured", "floor", "goal", "");
    for (const auto& r : rows)
        std::printf("  %-44s %-10s %-22s %-10s %-18s %s\n", r.measure.c_str(), r.size.c_str(),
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
    rows.push_back({"scrolling, distinct frames a second", size, format(scrolled.framesPerSecond, 1), "",
                    "60", scrolled.framesPerSecond >= 60});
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
        TwoPrograms scene;
        double smallFloor = floorOf(scene, scene.small), bigFloor = floorOf(scene, scene.big);
        scene.start();
        std::vector<Row> rows;
        measure(scene, scene.small, smallFloor, rows);
        std::vector<double> toBig, toSmall;
        for (int i = 0; i < 5; ++i) {
            toBig.push_back(tabSwitch(scene, scene.big));
            std::this_thread::sleep_for(1500ms);
            toSmall.push_back(tabSwitch(scene, scene.small));
            std::this_thread::sleep_for(1500ms);
        }
        tabSwitch(scene, scene.big);
        std::this_thread::sleep_for(1500ms);
        measure(scene, scene.big, bigFloor, rows);
        for (auto& [times, window] : {std::pair{toSmall, &scene.small}, std::pair{toBig, &scene.big}}) {
            double median = percentile(times, 0.5);
            rows.push_back({"tab switch to first picture, median of 5", window->size(),
                            format(median * 1e3, 0, " ms") + std::string(" (worst ") +
                                format(percentile(times, 1) * 1e3, 0, ")"),
                            "", "within 150 ms", median <= 0.15});
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.measure < b.measure; });
        print(rows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "speed table: %s\n", e.what());
        return 1;
    }
}
