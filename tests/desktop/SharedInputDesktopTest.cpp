// The real host program working a real app's window for the device: clicks land where the device
// pointed, also on a window parked on the invisible display, the cursor goes back, double clicks,
// drags and scrolls do what a person's would, typed text arrives, the caret and the pointer's shape
// come back, and the person's own mouse wins.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <thread>

#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/FormWindow.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/TestDesktop.h"

namespace mirl::desktop {
namespace {

struct Pointer {
    int x = 0, y = 0;
};

Pointer pointerOf(TestDesktop& desktop) {
    auto out = desktop.capture({"xdotool", "getmouselocation", "--shell"}).output;
    Pointer p;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("X=", 0) == 0) p.x = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0) p.y = std::stoi(line.substr(2));
    }
    return p;
}

/// "press 1 X Y" read back as the point.
Pointer pointIn(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    int button = 0;
    Pointer p;
    in >> word >> button >> p.x >> p.y;
    return p;
}

/// The device's point for a place of the window given in pixels from its top-left corner.
NormalizedPoint at(const ClientWindow& w, double x, double y) {
    return {float(x / w.width), float(y / w.height)};
}

/// A desktop with the form app shared to an admitted device.
struct Shared : ::testing::Test {
    TestDesktop desktop;
    PairingSecret secret = pairEarlier(desktop);
    FormWindow form{desktop, "org.example.Form", {{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}}};
    std::unique_ptr<ScriptedDevice> device = startWithDevice(desktop, secret);
    WindowInfo window = listedWindow(*device, "Form");

    void SetUp() override {
        form.command("fill 200");
        ASSERT_TRUE(show(*device, window.id));
    }
};

TEST_F(Shared, AClickLandsOnAParkedWindowWithinAPixelAndTheCursorGoesBack) {
    // A viewport parks the window on the invisible display, away from the person's screens.
    device->send(msg::Viewport{900, 700});
    ASSERT_TRUE(waitForStill(*device, videoFrames(*device)));
    auto parked = form.now();
    ASSERT_GE(parked.x + parked.width, desktop.screenWidth()) << "the window was not parked";
    auto before = pointerOf(desktop);

    device->send(msg::Click{at(parked, 400, 200), 0, 1, {}});
    auto press = form.waitForLine("press 1");
    ASSERT_TRUE(press);
    auto landed = pointIn(*press);
    EXPECT_LE(std::abs(landed.x - (parked.x + 400)), 1);
    EXPECT_LE(std::abs(landed.y - (parked.y + 200)), 1);
    ASSERT_TRUE(form.waitForLine("release 1"));
    std::this_thread::sleep_for(800ms);  // The cursor waits at the click for a second click first.
    auto after = pointerOf(desktop);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
}

TEST_F(Shared, DoubleClicksDragsAndScrollsWorkTheTextAsAPersonsWould) {
    auto w = form.now();
    // The text area lies right of the 160-pixel sidebar, below the field.
    device->send(msg::Click{at(w, 260, 90), 0, 1, {}});
    device->send(msg::Click{at(w, 260, 90), 0, 2, {}});
    ASSERT_TRUE(form.waitForLine("release 1", 1));
    std::this_thread::sleep_for(200ms);
    auto c = form.contents();
    EXPECT_FALSE(c.selected.empty());
    EXPECT_EQ(c.selected.find(' '), std::string::npos) << "a double click selects one word: " << c.selected;

    // A drag across two lines selects what lies between.
    device->send(msg::Drag{Scroll::Phase::began, at(w, 200, 80), {}});
    for (int step = 1; step <= 5; ++step)
        device->send(msg::Drag{Scroll::Phase::changed, at(w, 200 + 40 * step, 80 + 6 * step), {}});
    device->send(msg::Drag{Scroll::Phase::ended, at(w, 400, 110), {}});
    ASSERT_TRUE(form.waitForLine("release 1", 2));
    std::this_thread::sleep_for(200ms);
    c = form.contents();
    EXPECT_NE(c.selected.find("\\n"), std::string::npos) << c.selected;

    // A finger moving up moves the page up: the view goes down the text.
    int scrolled = c.scroll;
    device->send(msg::Scroll{{Scroll::Phase::began, at(w, 400, 300), 0, 0}});
    for (int step = 0; step < 10; ++step)
        device->send(msg::Scroll{{Scroll::Phase::changed, at(w, 400, 300), 0, -0.1F}});
    device->send(msg::Scroll{{Scroll::Phase::ended, at(w, 400, 300), 0, 0}});
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(form.contents().scroll, scrolled);
}

TEST_F(Shared, TypedTextArrivesAndTheCaretFollows) {
    auto w = form.now();
    device->send(msg::Tap{at(w, 400, 300)});
    EXPECT_TRUE(device->waitFor<msg::TextFieldTapped>(5s));
    device->send(msg::Typing{true});
    auto first = device->waitFor<msg::Caret>(5s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status.target, TypingTarget::field);
    const std::string text = "Grüße, 世界! 👩‍👩‍👧 done";
    device->send(msg::TypeText{0, text});
    auto moved = device->waitFor<msg::Caret>(5s);
    ASSERT_TRUE(moved);
    ASSERT_TRUE(moved->status.top && first->status.top);
    EXPECT_GT(moved->status.top->x, first->status.top->x);
    EXPECT_NE(form.contents().notes.find(text), std::string::npos);
}

TEST_F(Shared, HoveringOverTextShowsTheTextPointer) {
    auto w = form.now();
    device->send(msg::Hover{at(w, 60, 200)});  // Over the sidebar's list.
    auto overList = device->waitFor<msg::Cursor>(5s);
    device->send(msg::Hover{at(w, 400, 300)});  // Over the text.
    auto overText = device->waitFor<msg::Cursor>(5s);
    ASSERT_TRUE(overList && overText);
    EXPECT_NE(overList->png, overText->png);
    device->send(msg::Hover{std::nullopt});
}

TEST_F(Shared, ThePersonsMouseEndsAnInjectedDrag) {
    auto w = form.now();
    device->send(msg::Drag{Scroll::Phase::began, at(w, 300, 100), {}});
    ASSERT_TRUE(form.waitForLine("press 1"));
    Person person(desktop);
    person.moveBy(30, 30);
    EXPECT_TRUE(form.waitForLine("release 1", 0, 2s));
}

TEST_F(Shared, ALostDeviceLeavesNoButtonDown) {
    auto w = form.now();
    device->send(msg::Drag{Scroll::Phase::began, at(w, 300, 100), KeyModifiers::shift});
    ASSERT_TRUE(form.waitForLine("press 1"));
    device->disconnect();
    EXPECT_TRUE(form.waitForLine("release 1", 0, 3s));
    auto state = desktop.capture({"xdotool", "getmouselocation"});  // The server still answers.
    EXPECT_TRUE(state.succeeded());
}

}  // namespace
}  // namespace mirl::desktop
