// The host streaming a real window on a real desktop, measured as a device sees it:
//  - latency: from a change in the window to its frame at the device, against a floor measured in the
//    same run, a bare grab (Composite, Damage, shared memory), conversion and encoding of the same
//    window's change;
//  - scrolling: frames a second at the device while a window of text scrolls, at 1280x800 and at
//    2000x1600;
//  - a still window: frames sent and the host's processor time once the window stopped changing;
//  - memory: the host's resident size while it streams 1280x800, and, with the same capture and stream
//    run in this process, the picture buffers allocated per frame once warm.
//
// It starts a desktop of its own, so it runs inside `tests/desktop/isolated` (bench/run does that).

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "MirlbeamHost/picture/WindowStream.h"
#include "MirlbeamHost/server/PairedPhones.h"
#include "bench/BarePipeline.h"
#include "bench/Measure.h"
#include "kit/base/AsioQueue.h"
#include "platform/linux/gio/GioAppDirectory.h"
#include "platform/linux/x11/X11WindowCapturer.h"
#include "platform/linux/x11/X11WindowServer.h"
#include "platform/linux/x11/XcbConnection.h"
#include "tests/desktop/PatchWindow.h"
#include "tests/desktop/ScriptedDevice.h"
#include "tests/desktop/TestDesktop.h"

namespace {

// Picture buffers come from aligned allocations: counting the large ones tells whether buffers are
// made per frame.
std::atomic<std::size_t> largeAllocations{0};
constexpr std::size_t largeBytes = 256 * 1024;

}  // namespace

void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    if (bytes >= largeBytes) ++largeAllocations;
    return ::operator new(bytes, alignment, std::nothrow);
}
void operator delete[](void* p, std::align_val_t alignment) noexcept {
    ::operator delete(p, alignment);
}

namespace mirl::bench {
namespace {

namespace fs = std::filesystem;
using desktop::PatchWindow;
using desktop::ScriptedDevice;
using desktop::TestDesktop;

const HostPort host{"127.0.0.1", 47800};
constexpr int latencyRounds = 25;
constexpr auto settle = 600ms;  ///< Longer than the capture's repeats after a change.

double median(const std::vector<double>& values) {
    return percentile(values, 0.5);
}

std::size_t videoFrames(const ScriptedDevice& device) {
    std::size_t count = 0;
    for (const auto& m : device.received())
        if (m.is<msg::VideoFrame>()) ++count;
    return count;
}

/// Waits until frames stop coming for `quiet`.
void waitForStill(const ScriptedDevice& device, Duration quiet = settle) {
    auto last = videoFrames(device);
    auto since = Clock::now();
    while (Clock::now() - since < quiet) {
        std::this_thread::sleep_for(10ms);
        if (auto now = videoFrames(device); now != last) {
            last = now;
            since = Clock::now();
        }
    }
}

/// The host program with a device admitted and streaming `window`.
struct Streaming {
    desktop::Process& program;
    std::unique_ptr<ScriptedDevice> device;
};

Streaming startStreaming(TestDesktop& desktop, const std::string& title) {
    auto secret = PairingSecret::random();
    auto store = PairedPhones::open(fs::path(desktop.environment().at("XDG_DATA_HOME")) / "Mirlbeam");
    if (!store || !store->add({"Bench", "bench", secret, ReferenceTime::now(), ReferenceTime::now()}))
        throw std::runtime_error("could not pair");
    auto& program = desktop.launchProgram();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto device = std::make_unique<ScriptedDevice>(host, secret);
        if (!device->connect(2s)) {
            std::this_thread::sleep_for(100ms);
            continue;
        }
        device->hello("Bench", "bench", secret.proof(), std::nullopt);
        if (!device->waitFor<msg::PrivacyState>(5s)) break;
        for (int list = 0; list < 20; ++list) {
            device->send(msg::RequestWindowList{});
            while (auto windows = device->waitFor<msg::WindowList>(2s))
                for (const auto& w : windows->windows)
                    if (w.title == Text(title)) {
                        device->send(msg::SelectWindow{w.id});
                        return {program, std::move(device)};
                    }
        }
        break;
    }
    throw std::runtime_error("could not stream the window:\n" + program.output());
}

void latency() {
    TestDesktop desktop;
    PatchWindow text(desktop, "Latency", "1280x800");
    double floor = 0;
    {
        BarePipeline bare(desktop.displayName(), xcb_window_t(text.window().id), 1280, 800);
        std::vector<double> times;
        for (int i = 0; i < latencyRounds; ++i)
            times.push_back(bare.measure([&] { text.command("scroll"); }));
        floor = median(times);
    }
    auto streaming = startStreaming(desktop, "Latency");
    auto& device = *streaming.device;
    waitForStill(device, 1s);
    std::vector<double> times;
    for (int i = 0; i < latencyRounds; ++i) {
        auto before = videoFrames(device);
        auto start = Clock::now();
        text.command("scroll");
        device.waitUntil(
            [&](const std::vector<Message>& all) {
                return std::count_if(all.begin(), all.end(), [](const Message& m) {
                           return m.is<msg::VideoFrame>();
                       }) > std::ptrdiff_t(before);
            },
            2s);
        times.push_back(seconds(Clock::now() - start));
        waitForStill(device);
    }
    double ours = median(times);
    std::printf(
        "change to frame at the device, 1280x800 text: %.1f ms; floor (bare grab, convert, encode) %.1f ms;"
        " ratio %.2f (goal at most 1.5)\n",
        ours * 1000, floor * 1000, ours / floor);
}

void scrolling(const std::string& size) {
    TestDesktop desktop;
    PatchWindow text(desktop, "Scrolling", size);
    auto streaming = startStreaming(desktop, "Scrolling");
    auto& device = *streaming.device;
    waitForStill(device, 1s);
    // The text moves a line each 8 ms, faster than frames can go; count what reaches the device.
    auto before = videoFrames(device);
    auto start = Clock::now();
    long peakRss = 0;
    while (Clock::now() - start < 3s) {
        text.command("scroll");
        std::this_thread::sleep_for(8ms);
        peakRss = std::max(peakRss, statusField(streaming.program.pid(), "VmRSS"));
    }
    double elapsed = seconds(Clock::now() - start);
    double fps = double(videoFrames(device) - before) / elapsed;
    std::printf("scrolling %s: %.1f frames a second at the device (goal 60); host resident %ld MB\n",
                size.c_str(), fps, peakRss / 1024);

    waitForStill(device, 1s);
    auto stillFrames = videoFrames(device);
    double cpu = processorSeconds(streaming.program.pid());
    std::this_thread::sleep_for(5s);
    std::printf("still %s: %zu frames in 5 s (goal 0), %.2f %% of a core (goal under 1 %%)\n", size.c_str(),
                videoFrames(device) - stillFrames,
                100 * (processorSeconds(streaming.program.pid()) - cpu) / 5);
}

/// The same capture and stream as the host's, in this process: large allocations per frame once warm.
void allocations() {
    TestDesktop desktop;
    PatchWindow text(desktop, "Buffers", "1280x800");
    auto x = platform::x11::XcbConnection::open(desktop.displayName());
    if (!x) throw std::runtime_error(x.error());
    platform::GioAppDirectory apps;
    platform::x11::X11WindowServer windows(*x, apps);
    platform::X11WindowCapturer capturer(desktop.displayName());
    AsioQueue out("bench.out"), capture("bench.capture");
    auto listed = windows.windows();
    auto record =
        std::find_if(listed->begin(), listed->end(), [&](const auto& w) { return w.id == text.window().id; });
    if (record == listed->end()) throw std::runtime_error("the window is not listed");
    auto stream = WindowStream::make(*record, out, {windows, capturer, capture});
    std::atomic<int> frames{0};
    stream->onFrame = [&](const VideoFrame&) { ++frames; };
    if (auto started = stream->startCapture(); !started) throw std::runtime_error(started.error());
    auto scroll = [&](Duration during) {
        auto start = Clock::now();
        while (Clock::now() - start < during) {
            text.command("scroll");
            std::this_thread::sleep_for(16ms);
        }
    };
    scroll(2s);  // Warm: pools at their size.
    auto allocated = largeAllocations.load();
    int counted = frames;
    scroll(3s);
    std::printf("picture buffers allocated while streaming 1280x800: %zu in %d frames (goal 0)\n",
                largeAllocations.load() - allocated, frames - counted);
    out.sync([&] { stream->stop(); });
    capture.sync([] {});
}

}  // namespace
}  // namespace mirl::bench

int main() {
    using namespace mirl::bench;
    try {
        latency();
        scrolling("1280x800");
        scrolling("2000x1600");
        allocations();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stream bench: %s\n", e.what());
        return 1;
    }
}
