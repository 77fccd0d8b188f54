/*
 * Takes the figures of the speed table by making a window's number change and polling the viewer's
 * screen until that number shows there. Each measure polls in one loop on the calling thread, so
 * whatever it does between two readings also limits how finely it can time. The floor skips the
 * viewer and times a bare pipeline on the same window. While scrolling, the loop that samples the
 * screen also has to drive the scroller, on the free link and on the slow one alike.
 */
#include "bench/SpeedMeasures.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "bench/BarePipeline.h"
#include "bench/Link.h"
#include "bench/Scroller.h"
#include "bench/Sharpness.h"

namespace mirl::bench {
namespace {

constexpr int floorRounds = 40;
constexpr auto keyGap = 80ms;     ///< A steady typist's pace.
constexpr auto scrollStep = 8ms;  ///< Faster than frames can go.
constexpr auto scrollTime = 4s;
constexpr auto stillTime = 10s;
constexpr auto pacerSettles = 6s;  ///< Scrolling on the slow link before the lag counts.
constexpr auto lagTime = 6s;
constexpr auto sharpPatience = 5s;
constexpr double sharpTolerance = 1.0;  ///< dB below the still picture's over a free link.

}  // namespace

// Scrolls before each round so that the pipeline gets a changed picture, with a short pause for
// the app to draw it. The medians are taken separately for each step, so they need not add up to
// the median of the whole.
Floor floorOf(TwoPrograms& scene, const TextWindow& window) {
    BarePipeline bare(scene.hosts.host.displayName(), xcb_window_t(window.app.window().id), window.width,
                      window.height);
    std::vector<double> whole, grab, toYuv, encode, decode, toRgb;
    for (int i = 0; i < floorRounds; ++i) {
        window.app.command("scroll");
        std::this_thread::sleep_for(20ms);
        whole.push_back(bare.roundTrip());
        grab.push_back(bare.steps.grab);
        toYuv.push_back(bare.steps.toYuv);
        encode.push_back(bare.steps.encode);
        decode.push_back(bare.steps.decode);
        toRgb.push_back(bare.steps.toRgb);
    }
    // Put back where it was: the stamp counts scrolls too.
    window.app.command("stamp " + std::to_string(window.firstStamp));
    // The order must follow the fields of `Floor`, since they are filled by position.
    return {percentile(whole, 0.5),  percentile(grab, 0.5),   percentile(toYuv, 0.5),
            percentile(encode, 0.5), percentile(decode, 0.5), percentile(toRgb, 0.5)};
}

// Pairs by index: `keyToPixels` never lets `seen` outgrow `pressed`, and keys not seen in time are
// simply left out.
std::vector<double> Keys::latencies() const {
    std::vector<double> out;
    for (std::size_t i = 0; i < seen.size(); ++i) out.push_back(seconds(seen[i] - pressed[i]));
    return out;
}

// Presses and watches in the same loop, so later keys go out while earlier ones are still on their
// way. It gives up after 120 * 80 ms + 2 s = 11.6 s, perhaps with fewer keys seen than pressed. If
// the number starts at 10 and jumps from 11 to 13, the second and third keys get the same time.
Keys keyToPixels(TwoPrograms& scene, const TextWindow& window) {
    auto first = scene.stamp(window);
    if (!first) throw std::runtime_error("no number on the viewer's picture");
    Keys result;
    auto next = Clock::now();
    int shown = *first;
    auto until = Clock::now() + keys * keyGap + 2s;
    while (Clock::now() < until && int(result.seen.size()) < keys) {
        if (int(result.pressed.size()) < keys && Clock::now() >= next) {
            result.pressed.push_back(Clock::now());
            scene.person().keyDown("a");
            scene.person().keyUp("a");
            // Advances from the planned time, not from now, so a slow reading does not push back
            // the whole schedule.
            next += keyGap;
        }
        auto now = scene.stamp(window);
        auto at = Clock::now();
        if (!now || *now <= shown) continue;
        shown = *now;
        // Each press moves the number by one: every press up to the one shown has reached the screen.
        while (int(result.seen.size()) < std::min(shown - *first, int(result.pressed.size())))
            result.seen.push_back(at);
    }
    return result;
}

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
        // Only this window's own numbers count, and a repeated one is the same picture.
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
    // Pictures are counted at both ends but the time lies between them: 241 pictures over 4 s are
    // 60 a second. Fewer than two leave the rate at 0.
    if (distinct > 1) result.framesPerSecond = (distinct - 1) / seconds(latest - first);
    result.drawnPerSecond = double(scroller.drawn()) / seconds(scrollTime);
    return result;
}

// Compares processor time before and after the wait: 0.05 s used in 10 s gives 0.005, half a
// percent of a core.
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
    // Counted from `start`, so the profiler's run falls within the interval instead of adding to
    // it.
    std::this_thread::sleep_until(start + stillTime);
    return {(processorSeconds(scene.hostProgram().pid()) - host) / seconds(stillTime),
            (processorSeconds(scene.viewerProgram().pid()) - viewer) / seconds(stillTime)};
}

Switched tabSwitch(TwoPrograms& scene, const TextWindow& window) {
    auto& other = &window == &scene.small ? scene.big : scene.small;
    auto to = scene.content(window), from = scene.content(other);
    Rect both = {std::min(to.x, from.x), std::min(to.y, from.y), std::max(to.width, from.width),
                 std::max(to.height, from.height)};
    auto previous = window.drawn->read().value_or(-1);
    window.app.command("scroll");
    // An unreadable number compares as less than any other, so it does not end the wait.
    if (!desktop::eventually([&] { return window.drawn->read() > previous; }, 2s))
        throw std::runtime_error("the window in the back did not scroll");
    auto now = window.drawn->read();
    scene.screen.read(both);
    auto before = scene.screen.hash();
    // Five seconds is both the time limit and the mark for "not seen yet", which the loop tests
    // before it hashes the screen again.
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

Slow slowLink(TwoPrograms& scene, const TextWindow& window) {
    Slow result;
    // Must be read before the link is limited, as it is the mark that the later pictures are held
    // to.
    result.stillPsnr = lumaPsnr(shoot(scene.screen, scene.content(window)), window.app.picture());
    LimitedLink limit("2mbit", scene.hosts.host.folder() / "link.log");
    Scroller scroller(window, scrollStep);
    auto start = Clock::now();
    while (Clock::now() - start < pacerSettles + lagTime) {
        scroller.step();
        auto shown = scene.stamp(window);
        auto at = Clock::now();
        if (!shown || at - start < pacerSettles) continue;
        // A number still on the screen is counted again at each reading, so a stuck picture adds
        // ever larger lags.
        if (auto drawn = scroller.drawnAt(*shown)) result.lags.push_back(seconds(at - *drawn));
    }
    // The window is still once it drew its last scroll.
    std::this_thread::sleep_for(100ms);
    scroller.step();
    auto stopped = scroller.lastDrawn();
    // Records first and compares afterwards, so that working out the PSNR does not hold up the
    // screen readings.
    auto changes = recordChanges(scene.screen, scene.content(window), sharpPatience);
    auto host = window.app.picture();
    // Stands if no picture comes close enough; `sharpPsnr` is then that of the last one recorded.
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

}  // namespace mirl::bench
