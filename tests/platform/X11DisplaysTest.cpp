// The screens and the extra screen on a real X server: the screen appears at the main screen's
// corner, keeps the person's mouse out but not injected motion, hands its windows back when it goes,
// and a leftover of a killed run is found and removed. Gamma ramps go through the CRTCs.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <regex>
#include <thread>

#include "platform/linux/x11/X11Displays.h"
#include "platform/linux/x11/X11WindowServer.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/platform/DesktopEntries.h"
#include "tests/platform/Sandbox.h"

// Last: Xlib's macros (None, Bool) break the headers of others.
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include "tests/desktop/XConnection.h"

namespace mirl::platform::x11 {
namespace {

using namespace std::chrono_literals;
using desktop::TestDesktop;

// Shared by the tests here. The name is what `removeLeftover` gets and what is searched for in
// xrandr's output, and 0x4D48 is what `vendor` must report. The size is in points: at two pixels
// per point, 2440 points take up 4880 pixels.
const VirtualDisplaySpec extra{"Mirlbeam", 0x4D48, 1, 1, 2440, 2440, 60};

/// Long enough for a window manager or an app to follow a request.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    return test::eventually(done, limit);
}

// Asks the server for the position in root-window coordinates. Xlib writes through every
// out-parameter, so the unused ones need variables too.
Point pointer(Display* d) {
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
    return {double(x), double(y)};
}

/// The root window's size now; the connection's own idea of it is that of when it was opened.
Size rootSize(Display* d) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(d, DefaultRootWindow(d), &root, &x, &y, &width, &height, &border, &depth);
    return {double(width), double(height)};
}

// A fresh view of the desktop over one shared connection. The order of the members matters:
// `displays` and `windows` are built from `x` and `entries`, so those are declared first and
// destroyed last.
struct Screens {
    explicit Screens(TestDesktop& desktop)
        : x(*XcbConnection::open(desktop.displayName())), displays(x, extra), windows(x, entries) {}
    test::DesktopEntries entries;
    std::shared_ptr<XcbConnection> x;
    X11Displays displays;
    X11WindowServer windows;
};

// Windows are parked and handed back while a window manager runs, so the same steps are repeated
// under different ones.
class X11DisplaysUnder : public testing::TestWithParam<desktop::WindowManager> {};

TEST_P(X11DisplaysUnder, TheExtraScreenSitsAtTheCornerKeepsThePersonOutAndHandsWindowsBack) {
    TestDesktop desktop({.windowManager = GetParam()});
    Screens on(desktop);
    auto main = on.displays.mainDisplay();
    ASSERT_TRUE(main);
    EXPECT_EQ(on.displays.online(), std::vector<DisplayID>{*main});
    EXPECT_EQ(on.displays.bounds(*main), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(on.displays.vendor(*main), 0u);
    EXPECT_EQ(on.displays.pixelsPerPoint(*main), 1);
    ASSERT_TRUE(on.displays.canAddVirtual());

    auto& xtermProcess = desktop.launch({"xterm", "-T", "parked"});
    auto xterm = desktop.waitForWindow("parked", 10s);
    ASSERT_TRUE(xterm) << xtermProcess.output();
    WindowID window = WindowID(xterm->id);
    {
        // The screen lives as long as this handle. The end of the block removes it, and the checks
        // after the block rely on that.
        auto screen = on.displays.addVirtual(extra);
        ASSERT_TRUE(screen);
        // It covers x from 1920 to 4360 and y from 1080 to 3520, so it meets the main screen at a
        // single point and shares no edge with it.
        const Rect corner{1920, 1080, 2440, 2440};
        EXPECT_EQ(on.displays.bounds(screen->id()), corner);
        EXPECT_TRUE(on.displays.isActive(screen->id()));
        EXPECT_EQ(on.displays.vendor(screen->id()), 0x4D48u);
        EXPECT_EQ(on.displays.online(), (std::vector<DisplayID>{*main, screen->id()}));
        EXPECT_EQ(on.displays.mainDisplay(), main);
        EXPECT_EQ(on.windows.screens(), (std::vector<Rect>{{0, 0, 1920, 1080}, corner}));
        // X11 has no coordinates left of or above the main screen.
        EXPECT_TRUE(on.displays.setOrigin(screen->id(), {1920, 1080}));
        // A refused origin must leave the screen where it was, as `corner` is still used below.
        EXPECT_FALSE(on.displays.setOrigin(screen->id(), {-2440, -2440}));

        // The person's mouse stops at the corner, however it comes; injected motion goes in.
        auto d = desktop::openDisplay(desktop.displayName());
        desktop::Person person(desktop);
        // One diagonal walk, one mostly sideways and one mostly downwards. Added up, 20 steps
        // would end at (2000, 1160), (2010, 1095) and (1935, 1170), all inside `corner`, so a walk
        // that nothing stops fails the check.
        for (auto [fromX, fromY, dx, dy] :
             {std::array{1900, 1060, 5, 5}, std::array{1910, 1075, 5, 1}, std::array{1915, 1070, 1, 5}}) {
            person.moveTo(fromX, fromY);
            for (int step = 0; step < 20; ++step) person.moveBy(dx, dy);
            auto at = pointer(d.get());
            EXPECT_FALSE(corner.contains(at)) << "the person's mouse got to " << at.x << "," << at.y;
        }
        // The -1 means the X screen the pointer is on, and the last 0 means no delay. `XSync` then
        // waits until the server has handled the motion, so the position read next is the new one.
        XTestFakeMotionEvent(d.get(), -1, 2500, 2000, 0);
        XSync(d.get(), False);
        EXPECT_EQ(pointer(d.get()), (Point{2500, 2000}));

        // A window parked on it.
        on.windows.move(window, {2000, 1200});
        // The move is a request that may be followed later, hence the polling. The window's middle
        // is compared, not its exact origin, which a window manager's frame can shift.
        ASSERT_TRUE(eventually([&] {
            auto now = on.windows.bounds(window);
            return now && corner.contains({now->midX(), now->midY()});
        })) << "not parked";
        XTestFakeMotionEvent(d.get(), -1, 100, 100, 0);
        XSync(d.get(), False);
    }
    // Gone with the handle, and the window is back on the main screen.
    EXPECT_EQ(on.displays.online(), std::vector<DisplayID>{*main});
    // Read once, without polling: the window must already be back when the handle's destruction
    // returns.
    auto back = on.windows.bounds(window);
    ASSERT_TRUE(back);
    EXPECT_TRUE((Rect{0, 0, 1920, 1080}).contains({back->midX(), back->midY()})) << back->x << "," << back->y;
    EXPECT_EQ(desktop.capture({"xrandr"}).output.find("Mirlbeam"), std::string::npos);
    auto d = desktop::openDisplay(desktop.displayName());
    // With the extra screen it had to reach 4360 by 3520.
    EXPECT_EQ(rootSize(d.get()), (Size{1920, 1080})) << "the screen shrinks back";

    // And it can be made again.
    EXPECT_TRUE(on.displays.canAddVirtual());
    // The returned handle is a temporary, so this second screen goes again at the end of the
    // statement.
    EXPECT_TRUE(on.displays.addVirtual(extra));
}

INSTANTIATE_TEST_SUITE_P(, X11DisplaysUnder,
                         testing::Values(desktop::WindowManager::openbox, desktop::WindowManager::xfwm4),
                         [](const auto& param) {
                             // Test names must be unique within the suite. A third window manager
                             // needs a name of its own here, or it would be called "xfwm4" as
                             // well.
                             return param.param == desktop::WindowManager::openbox ? "openbox" : "xfwm4";
                         });

TEST(X11Displays, ALeftoverOfAKilledRunIsKnownAndRemoved) {
    TestDesktop desktop;
    auto& probe = desktop.launch({MIRL_EXTRA_SCREEN_PROBE});
    // Killed any earlier, the probe might not have made its screen yet.
    ASSERT_TRUE(eventually([&] { return probe.output().starts_with("added"); }, 10s)) << probe.output();
    // SIGKILL cannot be caught, so the probe gets no chance to remove its screen.
    probe.signal(SIGKILL);
    probe.wait(5s);

    // Connected after the kill and holding no handle to the screen, so what it knows of the
    // leftover has to come from the server.
    Screens on(desktop);
    auto online = on.displays.online();
    // An assertion that ends the test, as `online[1]` is read next.
    ASSERT_EQ(online.size(), 2u) << "it outlives the run that made it";
    EXPECT_EQ(on.displays.vendor(online[1]), 0x4D48u) << "known by its mode's name";
    // A window that the killed run had parked there.
    auto& xtermProcess = desktop.launch({"xterm", "-T", "parked"});
    auto xterm = desktop.waitForWindow("parked", 10s);
    ASSERT_TRUE(xterm) << xtermProcess.output();
    WindowID window = WindowID(xterm->id);
    auto leftover = on.displays.bounds(online[1]);
    ASSERT_TRUE(leftover);
    on.windows.move(window, {leftover->x + 80, leftover->y + 40});
    ASSERT_TRUE(eventually([&] {
        auto now = on.windows.bounds(window);
        return now && leftover->contains({now->midX(), now->midY()});
    })) << "not parked";

    // Another name must match nothing: no window is moved and the leftover stays.
    EXPECT_TRUE(on.displays.removeLeftover("Something else").empty());
    EXPECT_EQ(on.displays.online().size(), 2u);
    // The tray's panel on that screen is among them.
    auto moved = on.displays.removeLeftover(extra.name);
    EXPECT_NE(std::ranges::find(moved, window), moved.end()) << testing::PrintToString(moved);
    EXPECT_EQ(on.displays.online().size(), 1u);
    auto back = on.windows.bounds(window);
    ASSERT_TRUE(back);
    EXPECT_TRUE((Rect{0, 0, 1920, 1080}).contains({back->midX(), back->midY()})) << back->x << "," << back->y;
    EXPECT_EQ(desktop.capture({"xrandr"}).output.find("Mirlbeam"), std::string::npos);
    EXPECT_TRUE(on.displays.addVirtual(extra)) << "its output is free again";
}

TEST(X11Displays, TheExtraScreenMovesBelowTheMainOneWithItsBarriersAndReadsWhereThePersonPutsIt) {
    TestDesktop desktop;
    // A second screen of the person's beside the main one.
    auto outputs = desktop.capture({"xrandr"}).output;
    // Takes the first output that xrandr lists as disconnected. The match points into `outputs`,
    // which therefore has to stay alive until the name is copied out.
    std::smatch spare;
    ASSERT_TRUE(std::regex_search(outputs, spare, std::regex(R"((\S+) disconnected)"))) << outputs;
    const std::string second = spare[1].str();
    // A disconnected output lists no modes of its own, so the mode is added before it can be set.
    ASSERT_TRUE(desktop.run({"xrandr", "--addmode", second, "1280x1024"}).succeeded());
    ASSERT_TRUE(
        desktop.run({"xrandr", "--output", second, "--mode", "1280x1024", "--pos", "1920x0"}).succeeded());

    Screens on(desktop);
    auto screen = on.displays.addVirtual(extra);
    ASSERT_TRUE(screen);
    // The second screen spans x from 1920 to 3200 but ends at y 1024, so the main screen's corner
    // is still free.
    EXPECT_EQ(on.displays.bounds(screen->id()), (Rect{1920, 1080, 2440, 2440}));
    // Directly below the main screen the two share a long edge instead of a point, so the barriers
    // have to cover that edge.
    ASSERT_TRUE(on.displays.setOrigin(screen->id(), {0, 1080}));
    EXPECT_EQ(on.displays.bounds(screen->id()), (Rect{0, 1080, 2440, 2440}));
    auto d = desktop::openDisplay(desktop.displayName());
    // The width is 1920 + 1280, as the extra screen reaches only to 2440; the height is 1080 +
    // 2440.
    EXPECT_EQ(rootSize(d.get()), (Size{3200, 3520})) << "the screen holds all three";

    // The person's mouse stops at its top edge; injected motion goes in.
    desktop::Person person(desktop);
    // Twenty steps of 5 would lead from y 1060 to 1160. The extra screen's first row is 1080, so
    // the pointer must stay above that.
    person.moveTo(600, 1060);
    for (int step = 0; step < 20; ++step) person.moveBy(0, 5);
    EXPECT_LT(pointer(d.get()).y, 1080) << "the person's mouse got onto the extra screen";
    XTestFakeMotionEvent(d.get(), -1, 600, 2000, 0);
    XSync(d.get(), False);
    EXPECT_EQ(pointer(d.get()), (Point{600, 2000}));
    XTestFakeMotionEvent(d.get(), -1, 100, 100, 0);
    XSync(d.get(), False);

    // Moved back by the person in the desktop's arrangement, it reads where it stands.
    char id[16];
    // xrandr also takes an output's X id in place of its name. "0x", eight hex digits and the
    // final zero need 11 characters, which fit in 16.
    std::snprintf(id, sizeof id, "0x%x", unsigned(screen->id()));
    ASSERT_TRUE(desktop.run({"xrandr", "--output", id, "--pos", "1920x1080"}).succeeded());
    // Another client makes this change, so the new place may be seen only after a moment.
    EXPECT_TRUE(eventually([&] { return on.displays.bounds(screen->id()) == Rect{1920, 1080, 2440, 2440}; }));
    screen.reset();
    EXPECT_EQ(on.displays.online().size(), 2U) << "the person's screens stay";
}

TEST(X11Displays, AtTwoPixelsPerPointTheExtraScreenHasTwiceThePixels) {
    TestDesktop desktop;
    auto d = desktop::openDisplay(desktop.displayName());
    // 192 dpi is twice the usual 96, which gives two pixels per point. The 13 bytes leave out the
    // string's final zero. It is set and synced before `Screens` connects, so that the scale is
    // there from the start.
    XChangeProperty(d.get(), DefaultRootWindow(d.get()), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("Xft.dpi:\t192\n"), 13);
    XSync(d.get(), False);
    Screens on(desktop);
    auto main = *on.displays.mainDisplay();
    EXPECT_EQ(on.displays.pixelsPerPoint(main), 2);
    EXPECT_EQ(on.displays.bounds(main), (Rect{0, 0, 960, 540}));
    auto screen = on.displays.addVirtual(extra);
    ASSERT_TRUE(screen);
    // In points, the main screen's corner at pixel (1920, 1080) is (960, 540). The size stays as
    // asked for in points, while the root window below is counted in pixels: 6800 by 5960.
    EXPECT_EQ(on.displays.bounds(screen->id()), (Rect{960, 540, 2440, 2440}));
    EXPECT_EQ(on.displays.pixelsPerPoint(screen->id()), 2);
    EXPECT_EQ(rootSize(d.get()), (Size{1920 + 4880, 1080 + 4880}));
}

TEST(X11Displays, GammaRampsRoundTrip) {
    TestDesktop desktop;
    Screens on(desktop);
    auto main = *on.displays.mainDisplay();
    auto size = on.displays.gammaSize(main);
    // The ramp below divides by `size - 1`, so a single entry would not do.
    ASSERT_GT(size, 1u);
    auto before = on.displays.gamma(main);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->red.size(), size);
    EXPECT_GT(before->red.back(), 0.99);
    EXPECT_EQ(before->red.front(), 0);

    // A different slope for each colour, so that swapped channels show. With 256 entries, entry
    // 255 would be 0.5 red, 0.25 green and 1 blue.
    GammaRamp dim;
    for (std::size_t i = 0; i < size; ++i) {
        float level = float(i) / float(size - 1);
        dim.red.push_back(level * 0.5F);
        dim.green.push_back(level * 0.25F);
        dim.blue.push_back(level);
    }
    ASSERT_TRUE(on.displays.setGamma(main, dim));
    auto read = on.displays.gamma(main);
    ASSERT_TRUE(read);
    for (std::size_t i = 0; i < size; ++i) {
        // The server keeps ramp entries as 16-bit numbers, so a level may come back off by up to
        // one step of 1/65535.
        EXPECT_NEAR(read->red[i], dim.red[i], 1.0 / 65535);
        EXPECT_NEAR(read->green[i], dim.green[i], 1.0 / 65535);
        EXPECT_NEAR(read->blue[i], dim.blue[i], 1.0 / 65535);
    }
    GammaRamp shortRamp{{0, 1}, {0, 1}, {0, 1}};
    EXPECT_FALSE(on.displays.setGamma(main, shortRamp)) << "the wrong number of entries";
    EXPECT_TRUE(on.displays.setGamma(main, *before));
    // An id that belongs to no screen gives a size of 0 and no ramp.
    EXPECT_EQ(on.displays.gammaSize(12345), 0u);
    EXPECT_FALSE(on.displays.gamma(12345));
}

}  // namespace
}  // namespace mirl::platform::x11
