// The real host program working a real app's window for the device: clicks land where the device
// pointed, also on a window parked on the invisible display, the cursor goes back, double clicks,
// drags and scrolls do what a person's would, typed text arrives, the caret and the pointer's shape
// come back, and the person's own mouse wins. An app that stops answering (stopped with SIGSTOP, as
// a hung app is) holds up no input for longer than one time-out, and the sidebar key goes nowhere
// while the keyboard focus is in another app.

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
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

/// A process that the test started, stopped as a hung app is until `resume` or the end of the scope.
class Stopped {
  public:
    explicit Stopped(Process& process) : process_(process) { process_.signal(SIGSTOP); }
    ~Stopped() { resume(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    void resume() {
        if (std::exchange(stopped_, false)) process_.signal(SIGCONT);
    }

  private:
    Process& process_;
    bool stopped_ = true;
};

/// The newest listed window of the app with this id; throws when none is listed.
WindowInfo listedOf(ScriptedDevice& device, const std::string& appID) {
    for (int attempt = 0; attempt < 30; ++attempt) {
        device.send(msg::RequestWindowList{});
        while (auto list = device.waitFor<msg::WindowList>(2s))
            for (const auto& w : list->windows)
                if (w.bundleID && *w.bundleID == Text(appID)) return w;
        std::this_thread::sleep_for(300ms);
    }
    throw std::runtime_error("no window of " + appID + " is listed");
}

using Clock = std::chrono::steady_clock;

/// Picks the window and waits for its first pictures; its picture need not stand still (a caret blinks).
bool streams(ScriptedDevice& device, std::uint32_t window) {
    int before = videoFrames(device);
    device.send(msg::SelectWindow{window});
    return eventually([&] { return videoFrames(device) > before + 1; }, 15s);
}

Duration since(Clock::time_point start) {
    return Clock::now() - start;
}

long long ms(Duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

/// When the pointer comes within a few pixels of a point; nothing when it does not within `patience`.
std::optional<Clock::time_point> pointerReaches(TestDesktop& desktop, Pointer at, Duration patience = 10s) {
    auto until = Clock::now() + patience;
    while (Clock::now() < until) {
        auto now = pointerOf(desktop);
        if (std::abs(now.x - at.x) <= 3 && std::abs(now.y - at.y) <= 3) return Clock::now();
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

/// The longest that the program may wait for an app's answer before it gives up on it, as the
/// program has it; and the drag's own time-out.
constexpr Duration answerTimeout = 3s;
constexpr Duration dragTimeout = 5s;

/// Two form apps on the desktop: the first is shared, the second is the window that the device moves
/// on to.
struct FrozenApp : ::testing::Test {
    TestDesktop desktop;
    PairingSecret secret = pairEarlier(desktop);
    FormWindow form{desktop, "org.example.Form", {{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}}};
    FormWindow other{desktop, "org.example.Other", {{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}}};
    std::unique_ptr<ScriptedDevice> device = startWithDevice(desktop, secret);
    WindowInfo shared = listedOf(*device, "org.example.Form");
    WindowInfo second = listedOf(*device, "org.example.Other");

    /// Where a hover at a point of the shared window's picture puts the pointer.
    Pointer hoverPoint(NormalizedPoint p) {
        auto w = form.now();
        return {w.x + int(std::lround(double(p.x) * w.width)),
                w.y + int(std::lround(double(p.y) * w.height))};
    }
};

TEST_F(FrozenApp, ALongTextForAnAppThatStopsHoldsUpNoOtherWindow) {
    ASSERT_TRUE(show(*device, shared.id));
    form.command("focus notes");
    std::string text;
    while (text.size() < 8000) text += "frozen apps hold nothing up ";
    auto started = Clock::now();
    device->send(msg::TypeText{0, text});
    // Stopped once its first words arrived, in the middle of the text.
    ASSERT_TRUE(eventually([&] { return !form.contents().notes.empty(); }, 5s)) << "no text arrived";
    std::optional<Stopped> stopped(std::in_place, form.process());
    auto stoppedAt = since(started);

    // A moment later the device moves on to the other window and clicks it: the click lands within
    // one time-out.
    std::this_thread::sleep_for(1s);
    device->send(msg::SelectWindow{second.id});
    device->send(msg::Click{{0.6F, 0.6F}, 0, 1, {}});
    ASSERT_TRUE(other.waitForLine("press 1", 0, 20s));
    auto landed = since(started);
    std::cout << "stopped " << ms(stoppedAt) << " ms and the click landed " << ms(landed)
              << " ms after the text started\n";
    // The piece being typed as the app stopped waits out one time-out; nothing after it waits.
    EXPECT_LT(landed, stoppedAt + answerTimeout + 700ms);
    ASSERT_TRUE(other.waitForLine("release 1", 0, 2s));

    // A drag that the device leaves is let go after its own time-out, not later.
    device->send(msg::Drag{Scroll::Phase::began, {0.6F, 0.5F}, {}});
    ASSERT_TRUE(other.waitForLine("press 1", 1, 2s));
    auto pressed = Clock::now();
    ASSERT_TRUE(other.waitForLine("release 1", 1, dragTimeout + 3s));
    EXPECT_LT(since(pressed), dragTimeout + 1s);
    // The person's mouse ends a drag at once, as always.
    device->send(msg::Drag{Scroll::Phase::began, {0.6F, 0.5F}, {}});
    ASSERT_TRUE(other.waitForLine("press 1", 2, 2s));
    {
        Person person(desktop);
        person.moveBy(30, 30);
    }
    EXPECT_TRUE(other.waitForLine("release 1", 2, 2s));

    // Running again, the app gets the next text exactly, after the part of the first that it was
    // sent before it stopped; the rest of that was dropped.
    stopped.reset();
    ASSERT_TRUE(streams(*device, shared.id));
    const std::string next = "Grüße, 世界! Ça va? done";
    device->send(msg::TypeText{0, next});
    std::string notes;
    EXPECT_TRUE(eventually([&] {
        notes = form.contents().notes;
        return notes.find(next) != std::string::npos;
    })) << notes;
    auto typedBefore = notes.substr(0, notes.size() - std::min(notes.size(), next.size()));
    EXPECT_TRUE(notes.ends_with(next)) << notes;
    EXPECT_TRUE(text.starts_with(typedBefore)) << typedBefore;
    EXPECT_LT(typedBefore.size(), text.size());
}

TEST_F(FrozenApp, AStoppedAppCostsATapInATextFieldOneTimeOut) {
    ASSERT_TRUE(show(*device, shared.id));
    form.command("focus notes");
    Stopped stopped(form.process());
    // A tap in the text area asks the app where its caret is, which it does not answer.
    device->send(msg::Tap{{0.6F, 0.6F}});
    std::this_thread::sleep_for(1s);
    // The text that follows is not waited on, nor is anything after it.
    auto typed = Clock::now();
    device->send(msg::TypeText{0, "lost"});
    device->send(msg::Hover{NormalizedPoint{0.3F, 0.4F}});
    auto hovered = pointerReaches(desktop, hoverPoint({0.3F, 0.4F}));
    ASSERT_TRUE(hovered) << "the hover never came";
    std::cout << "the hover came " << ms(*hovered - typed) << " ms after the text\n";
    EXPECT_LT(*hovered - typed, 1s);
    EXPECT_FALSE(device->waitFor<msg::TextFieldTapped>(0s));
}

TEST_F(FrozenApp, AWheelStepAtItsLimitScrollsAPageAtMost) {
    form.command("fill 3000");
    ASSERT_TRUE(show(*device, shared.id));
    auto w = form.now();
    // A wheel click scrolls the text area three lines; a step scrolls at most a page of the window.
    const int most = 3 * (w.height / 50 + 2);
    device->send(msg::Wheel{{{0.6F, 0.6F}, 0, -999, 0, 0, false}});
    std::this_thread::sleep_for(1500ms);
    int pixels = form.contents().scroll;
    EXPECT_GT(pixels, 0);
    EXPECT_LE(pixels, most);
    device->send(msg::Wheel{{{0.6F, 0.6F}, 0, -999, 0, 0, true}});
    std::this_thread::sleep_for(1500ms);
    int lines = form.contents().scroll - pixels;
    EXPECT_GT(lines, 0);
    EXPECT_LE(lines, most);
}

/// A file manager of the sidebar command's table on the desktop, shared to an admitted device.
struct SharedFileManager : ::testing::Test {
    TestDesktop desktop;
    PairingSecret secret = pairEarlier(desktop);
    std::unique_ptr<ScriptedDevice> device = startWithDevice(desktop, secret);

    WindowInfo start(const Argv& argv, const std::string& appID, Process*& process) {
        process = &desktop.launch(argv);
        auto window = listedOf(*device, appID);
        // The app joins the accessibility bus a moment after its window shows.
        std::this_thread::sleep_for(1s);
        if (!show(*device, window.id)) throw std::runtime_error("no picture of " + appID);
        return window;
    }
};

TEST_F(SharedFileManager, AStoppedAppCostsASidebarToggleOneTimeOut) {
    Process* caja = nullptr;
    start({"caja", "--no-desktop"}, "caja", caja);
    Stopped stopped(*caja);
    auto toggled = Clock::now();
    device->send(msg::ToggleSidebar{});
    device->send(msg::Hover{NormalizedPoint{0.3F, 0.4F}});
    ClientWindow shown;
    for (const auto& each : desktop.windows())
        if (each.pid == caja->pid()) shown = each;
    ASSERT_NE(shown.id, 0U);
    auto hovered = pointerReaches(desktop, {shown.x + int(std::lround(0.3 * shown.width)),
                                            shown.y + int(std::lround(0.4 * shown.height))});
    ASSERT_TRUE(hovered) << "the hover never came";
    std::cout << "the hover came " << ms(*hovered - toggled) << " ms after the toggle\n";
    // One accessibility call's time-out of half a second, and then the hover within a second.
    EXPECT_LT(*hovered - toggled, 1500ms + 100ms);
}

TEST_F(SharedFileManager, TheSidebarKeyGoesNowhereWhileAnotherAppHasTheFocus) {
    Process* thunar = nullptr;
    start({"thunar"}, "thunar", thunar);
    // A window of another app has the keyboard, and the window manager does not move it.
    auto& events = desktop.launch({"stdbuf", "-oL", "xev", "-event", "keyboard"});
    auto tester = desktop.waitForWindow("Event Tester");
    ASSERT_TRUE(tester);
    ASSERT_TRUE(desktop.run({"xdotool", "windowactivate", "--sync", std::to_string(tester->id)}).succeeded());
    ASSERT_TRUE(eventually([&] { return desktop.activeWindow() == tester->id; }));
    {
        // It shows the keys that come to it.
        Person person(desktop);
        person.key("a");
    }
    ASSERT_TRUE(eventually([&] { return events.output().find("keysym 0x61, a)") != std::string::npos; }))
        << events.output();
    {
        Stopped manager(desktop.service("openbox"));
        device->send(msg::ToggleSidebar{});
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(events.output().find("F9"), std::string::npos) << events.output();
    }
}

}  // namespace
}  // namespace mirl::desktop
