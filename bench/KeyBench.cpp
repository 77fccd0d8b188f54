// How much later a key that a device sends reaches the shared app than a bare XTEST key does, while
// typing flows. A window of this process stands for the app: it notes when each key press arrives on
// its own connection. The floor is a bare XTEST press of the same key, sent from here; the measure is
// `key` messages of an admitted device, over the real link, through the real program. Both take turns,
// 20 ms apart, so that neither waits behind the other.
//
// It starts a desktop of its own, so it runs inside `tests/desktop/isolated` (bench/run does that).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bench/Measure.h"
#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/TestDesktop.h"

namespace mirl::bench {
namespace {

using desktop::TestDesktop;

constexpr int rounds = 200;
constexpr auto gap = std::chrono::milliseconds(20);
/// The wire's code of the key that carries A on a US keyboard.
constexpr std::uint16_t keyA = 0;

/// The stand-in app: a window that notes the arrival time of each key press.
class KeyWindow {
  public:
    explicit KeyWindow(const std::string& display) {
        display_ = XOpenDisplay(display.c_str());
        if (!display_) throw std::runtime_error("no display");
        int screen = DefaultScreen(display_);
        window_ =
            XCreateSimpleWindow(display_, RootWindow(display_, screen), 100, 100, 640, 400, 0, 0, 0xffffff);
        XStoreName(display_, window_, "Keys");
        XClassHint hint{const_cast<char*>("keys"), const_cast<char*>("Keys")};
        XSetClassHint(display_, window_, &hint);
        XSelectInput(display_, window_, KeyPressMask | ExposureMask);
        XMapWindow(display_, window_);
        XFlush(display_);
        reader_ = std::thread([this] { read(); });
    }
    ~KeyWindow() {
        stop_ = true;
        reader_.join();
        XCloseDisplay(display_);
    }

    /// When the next key press arrives, once it does within a second.
    std::optional<Clock::time_point> nextPress() {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::seconds(1), [&] { return !presses_.empty(); })) return {};
        auto at = presses_.front();
        presses_.clear();
        return at;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        presses_.clear();
    }

  private:
    void read() {
        while (!stop_) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != KeyPress) continue;
                std::lock_guard lock(mutex_);
                presses_.push_back(Clock::now());
                arrived_.notify_all();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Clock::time_point> presses_;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void keyLatency() {
    TestDesktop desktop;
    auto secret = desktop::pairEarlier(desktop);
    KeyWindow keys(desktop.displayName());
    auto device = desktop::startWithDevice(desktop, secret);
    auto window = desktop::listedWindow(*device, "Keys");
    if (!desktop::show(*device, window.id)) throw std::runtime_error("the window was not shown");

    Display* bare = XOpenDisplay(desktop.displayName().c_str());
    KeyCode a = XKeysymToKeycode(bare, XK_a);
    // The first key focuses the window; typing flows from then on.
    device->send(msg::Key{keyA, {}});
    keys.nextPress();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    keys.clear();

    std::vector<double> floor, ours;
    for (int i = 0; i < rounds; ++i) {
        auto sent = Clock::now();
        XTestFakeKeyEvent(bare, a, True, CurrentTime);
        XTestFakeKeyEvent(bare, a, False, CurrentTime);
        XFlush(bare);
        if (auto at = keys.nextPress()) floor.push_back(seconds(*at - sent) * 1000);
        std::this_thread::sleep_for(gap);

        sent = Clock::now();
        device->send(msg::Key{keyA, {}});
        if (auto at = keys.nextPress()) ours.push_back(seconds(*at - sent) * 1000);
        std::this_thread::sleep_for(gap);
    }
    XCloseDisplay(bare);
    double floorMs = median(floor), oursMs = median(ours);
    std::printf(
        "key to app: %.3f ms (median of %zu) against a bare XTEST key's %.3f ms (of %zu): %.3f ms later "
        "(goal at most 1)\n",
        oursMs, ours.size(), floorMs, floor.size(), oursMs - floorMs);
}

}  // namespace
}  // namespace mirl::bench

int main() {
    try {
        mirl::bench::keyLatency();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "key bench: %s\n", e.what());
        return 1;
    }
}
