// The speed table: the host and the viewer as real programs on two X servers, sharing windows of
// dense text at 1280x800 and 2000x1600, measured as the viewer's person sees them (on the viewer's
// screen) against a floor measured in the same run on the same window: a bare grab, conversion,
// encoding, decoding and conversion back of one picture.
//
// It starts desktops and a second host of its own, so it runs inside `tests/desktop/isolated`
// (bench/run does that). With MIRL_BENCH_PROFILE set to a folder, each still window is also profiled
// there: `perf record` of both programs, one file each time.

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/BarePipeline.h"
#include "bench/Link.h"
#include "bench/Scroller.h"
#include "bench/Sharpness.h"
#include "bench/TwoPrograms.h"

namespace mirl::bench {
namespace {

constexpr int floorRounds = 40;
constexpr int keys = 120;
constexpr int switches = 5;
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

/// Distinct pictures a second on the viewer's screen while the window scrolls continuously, from the
/// first to the last; also how often the window itself changed, and the peaks of resident memory on
/// either side.
struct Scrolled {
    double framesPerSecond = 0, drawnPerSecond = 0;
    long hostKb = 0, viewerKb = 0;
};
Scrolled scroll(TwoPrograms& scene, const TextWindow& window) {
    Scrolled result;
    Scroller scroller(window, scrollStep);
    int distinct = 0;
    std::optional<int> last;
    Clock::time_point first{}, latest{};
    auto start = Clock::now(), sampled = start;
    while (Clock::now() - start < scrollTime) {
        scroller.step();
        auto now = scene.stamp(window);
        if (now && now != last && window.owns(*now)) {
            latest = Clock::now();
            if (distinct++ == 0) first = latest;
            last = now;
        }
        if (Clock::now() - sampled > 100ms) {
            sampled = Clock::now();
            result.hostKb = std::max(result.hostKb, statusField(scene.hostProgram().pid(), "VmRSS"));
            result.viewerKb = std::max(result.viewerKb, statusField(scene.viewerProgram().pid(), "VmRSS"));
        }
    }
    if (distinct > 1) result.framesPerSecond = (distinct - 1) / seconds(latest - first);
    result.drawnPerSecond = double(scroller.drawn()) / seconds(scrollTime);
    return result;
}

/// Parts of a core each program uses while nothing changes.
std::pair<double, double> still(TwoPrograms& scene) {
    std::this_thread::sleep_for(2s);
    auto host = processorSeconds(scene.hostProgram().pid());
    auto viewer = processorSeconds(scene.viewerProgram().pid());
    auto start = Clock::now();
    if (const char* folder = std::getenv("MIRL_BENCH_PROFILE")) {
        static int n = 0;
        auto out = std::string(folder) + "/still-" + std::to_string(++n);
        desktop::runToEnd(
            {"perf", "record", "--call-graph", "dwarf", "-F", "499", "-p",
             std::to_string(scene.hostProgram().pid()) + "," + std::to_string(scene.viewerProgram().pid()),
             "-o", out + ".data", "--", "sleep", "9"},
            {{"PATH", std::getenv("PATH")}}, out + ".log", folder, 20s);
    }
    std::this_thread::sleep_until(start + stillTime);
    return {(processorSeconds(scene.hostProgram().pid()) - host) / seconds(stillTime),
            (processorSeconds(scene.viewerProgram().pid()) - viewer) / seconds(stillTime)};
}

/// After a click on `window`'s tab: when the view's pixels first change, and when the window's
/// picture as it is now first shows whole in it. The window changed while its tab was in the back, so
/// that a picture the viewer kept of it does not count.
struct Switched {
    double changed = 0, shown = 0;
};
Switched tabSwitch(TwoPrograms& scene, const TextWindow& window) {
    auto& other = &window == &scene.small ? scene.big : scene.small;
    auto to = scene.content(window), from = scene.content(other);
    Rect both = {std::min(to.x, from.x), std::min(to.y, from.y), std::max(to.width, from.width),
                 std::max(to.height, from.height)};
    auto previous = window.drawn->read().value_or(-1);
    window.app.command("scroll");
    if (!desktop::eventually([&] { return window.drawn->read() > previous; }, 2s))
        throw std::runtime_error("the window in the back did not scroll");
    auto now = window.drawn->read();
    scene.screen.read(both);
    auto before = scene.screen.hash();
    Switched result{5, 5};
    auto pressed = scene.clickTab(window);
    while (Clock::now() - pressed < 5s) {
        auto at = Clock::now();
        if (result.changed == 5) {
            scene.screen.read(both);
            if (scene.screen.hash() != before) result.changed = seconds(at - pressed);
        }
        if (scene.stamp(window) == now) {
            result.shown = seconds(at - pressed);
            break;
        }
    }
    return result;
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
    Scroller scroller(window, scrollStep);
    auto start = Clock::now();
    while (Clock::now() - start < pacerSettles + lagTime) {
        scroller.step();
        auto shown = scene.stamp(window);
        auto at = Clock::now();
        if (!shown || at - start < pacerSettles) continue;
        if (auto drawn = scroller.drawnAt(*shown)) result.lags.push_back(seconds(at - *drawn));
    }
    // The window is still once it drew its last scroll.
    std::this_thread::sleep_for(100ms);
    scroller.step();
    auto stopped = scroller.lastDrawn();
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
        print(rows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "speed table: %s\n", e.what());
        return 1;
    }
}
