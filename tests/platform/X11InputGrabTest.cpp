// The input grab on the test desktop's real X server, whose "Local keyboard" and "Local mouse" are
// the person's: what it blocks and lets pass, what it reports, and that nothing stays held or taken.
// A window of the test's own, focused and under the pointer, stands for every app.

#include <gtest/gtest.h>
#include <signal.h>

#include <mutex>
#include <vector>

#include "platform/linux/x11/X11InputGrab.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/platform/Sandbox.h"

// Last: Xlib's macros (None, Bool) break the headers of others.
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/desktop/XConnection.h"

namespace mirl::platform::x11 {
namespace {

using namespace std::chrono_literals;
using desktop::TestDesktop;

/// The server tells its clients within milliseconds; this only bounds a failing test.
constexpr auto noticedWithin = 5s;

/// A key or button event as the app's window got it.
struct Got {
    int type;
    unsigned detail;
    bool operator==(const Got&) const = default;
};

/// An app: a window over the whole screen that has the focus and the pointer, and what it got.
class App {
  public:
    static constexpr KeySym marker = XK_F12;

    explicit App(const TestDesktop& desktop) : display_(desktop::openDisplay(desktop.displayName())) {
        Display* d = display_.get();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask =
            KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
        window_ = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(desktop.screenWidth()),
                                unsigned(desktop.screenHeight()), 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapWindow(d, window_);
        for (XEvent event{};
             XWindowEvent(d, window_, StructureNotifyMask, &event), event.type != MapNotify;) {
        }
        XSetInputFocus(d, window_, RevertToParent, CurrentTime);
        XSync(d, False);
    }

    KeyCode key(KeySym keysym) const { return XKeysymToKeycode(display_.get(), keysym); }
    /// A key pressed and released through XTEST, as a program posts it.
    void post(KeySym keysym) const {
        XTestFakeKeyEvent(display_.get(), key(keysym), True, 0);
        XTestFakeKeyEvent(display_.get(), key(keysym), False, 0);
        XSync(display_.get(), False);
    }
    /// Everything the window got since the last look: a key posted now marks the end, as the server
    /// handles events in order. Fails when the mark does not come.
    std::vector<Got> got() {
        Display* d = display_.get();
        post(marker);
        std::vector<Got> got;
        auto giveUp = std::chrono::steady_clock::now() + noticedWithin;
        while (std::chrono::steady_clock::now() < giveUp) {
            while (XPending(d) > 0) {
                XEvent event{};
                XNextEvent(d, &event);
                bool isKey = event.type == KeyPress || event.type == KeyRelease;
                if (isKey && event.xkey.keycode == key(marker)) {
                    if (event.type == KeyRelease) return got;
                } else if (isKey) {
                    got.push_back({event.type, event.xkey.keycode});
                } else if (event.type == ButtonPress || event.type == ButtonRelease) {
                    got.push_back({event.type, event.xbutton.button});
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "the window never got the posted mark";
        return got;
    }
    /// A key pressed and released, as the window gets it.
    std::vector<Got> keystroke(KeySym keysym) const {
        return {{KeyPress, key(keysym)}, {KeyRelease, key(keysym)}};
    }
    bool keyDown(KeySym keysym) const {
        char keys[32];
        XQueryKeymap(display_.get(), keys);
        return (keys[key(keysym) / 8] >> (key(keysym) % 8) & 1) != 0;
    }
    int masterOf(int device) const {
        int count = 0;
        std::unique_ptr<XIDeviceInfo, decltype(&XIFreeDeviceInfo)> info(
            XIQueryDevice(display_.get(), device, &count), XIFreeDeviceInfo);
        return info && count == 1 ? info->attachment : 0;
    }
    /// Attaches a slave device to a master, or floats it.
    void attach(int device, std::optional<int> master) const {
        XIAnyHierarchyChangeInfo change{};
        if (master) {
            change.attach = {XIAttachSlave, device, *master};
        } else {
            change.detach = {XIDetachSlave, device};
        }
        XIChangeHierarchy(display_.get(), &change, 1);
        XSync(display_.get(), False);
    }
    bool buttonDown() const {
        Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(display_.get(), window_, &root, &child, &x, &y, &wx, &wy, &mask);
        return (mask & Button1Mask) != 0;
    }

  private:
    desktop::DisplayPointer display_;
    Window window_ = 0;
};

/// What the grab reported, from its thread.
class Reports {
  public:
    InputGrab::OnInput callback() {
        return [this](LocalInput input) {
            std::lock_guard held(lock_);
            seen_.push_back(input);
        };
    }
    /// Everything reported, once `count` reports came.
    std::vector<LocalInput> take(std::size_t count) {
        test::eventually(
            [&] {
                std::lock_guard held(lock_);
                return seen_.size() >= count;
            },
            noticedWithin);
        std::lock_guard held(lock_);
        return std::exchange(seen_, {});
    }

  private:
    std::mutex lock_;
    std::vector<LocalInput> seen_;
};

using enum LocalInput;

TEST(X11InputGrab, BlocksThePersonButNotPostedInputAndReportsTheTakeBackKeysUntilReleased) {
    TestDesktop desktop;
    App app(desktop);
    desktop::Person person(desktop);
    person.moveTo(desktop.screenWidth() / 2, desktop.screenHeight() / 2);
    Reports reports;  // First: the grab reports into it until it is destroyed.
    X11InputGrab grab(desktop.displayName());

    ASSERT_EQ(grab.start(InputGrab::Mode::block, reports.callback()), InputGrab::Mode::block);
    person.key("Escape");
    person.click(10, 10);
    person.click(10, 10, 3);
    person.type("a");
    person.key("ctrl+super+q");
    person.key("super+q");
    person.key("ctrl+alt+super+q");
    app.post(XK_Escape);
    person.key("Escape");
    EXPECT_EQ(reports.take(8), (std::vector{escapeDown, escapeUp, leftButtonDown, leftButtonUp, takeBackChord,
                                            takeBackChord, escapeDown, escapeUp}))
        << "the right button, a plain key, Super+Q or posted input was reported, or a take-back key was not";
    EXPECT_EQ(app.got(), app.keystroke(XK_Escape))
        << "the person's input reached the app, or posted input did not";

    grab.release();
    person.click(10, 10);
    person.type("a");
    auto a = app.keystroke(XK_a);
    EXPECT_EQ(app.got(), (std::vector<Got>{{ButtonPress, 1}, {ButtonRelease, 1}, a[0], a[1]}))
        << "released, the person's input still does not reach the app";
    EXPECT_EQ(reports.take(2), (std::vector{leftButtonDown, leftButtonUp}))
        << "released, it no longer watches";

    grab.stop();
    ASSERT_EQ(grab.start(InputGrab::Mode::watch, reports.callback()), InputGrab::Mode::watch);
    person.key("Escape");
    EXPECT_EQ(reports.take(2), (std::vector{escapeDown, escapeUp}));
    EXPECT_EQ(app.got(), app.keystroke(XK_Escape)) << "watching blocked the person";
}

TEST(X11InputGrab, AKeyboardAttachedWhileBlockingIsTakenToo) {
    TestDesktop desktop;
    App app(desktop);
    desktop::Person person(desktop);
    int master = app.masterOf(person.keyboardId());
    // Floating as the grab starts, so that it is not taken then: its keys reach no app.
    ASSERT_GT(master, 0);
    app.attach(person.keyboardId(), std::nullopt);
    Reports reports;  // First: the grab reports into it until it is destroyed.
    X11InputGrab grab(desktop.displayName());
    ASSERT_EQ(grab.start(InputGrab::Mode::block, reports.callback()), InputGrab::Mode::block);
    app.attach(person.keyboardId(), master);
    // The grab follows within moments; until then the keys pass.
    EXPECT_TRUE(test::eventually(
        [&] {
            person.type("b");
            return app.got().empty();
        },
        noticedWithin))
        << "the keyboard passes unblocked";
    person.key("Escape");
    EXPECT_EQ(reports.take(2), (std::vector{escapeDown, escapeUp}));
}

TEST(X11InputGrab, AKeyAndButtonHeldAsTheGrabStartsDoNotStayDownForTheApps) {
    TestDesktop desktop;
    App app(desktop);
    desktop::Person person(desktop);
    person.moveTo(desktop.screenWidth() / 2, desktop.screenHeight() / 2);
    person.keyDown("a");
    person.press(1);
    ASSERT_TRUE(app.keyDown(XK_a) && app.buttonDown());

    Reports reports;  // First: the grab reports into it until it is destroyed.
    X11InputGrab grab(desktop.displayName());
    ASSERT_EQ(grab.start(InputGrab::Mode::block, reports.callback()), InputGrab::Mode::block);
    EXPECT_FALSE(app.keyDown(XK_a)) << "the key stuck";
    EXPECT_FALSE(app.buttonDown()) << "the button stuck";
    person.keyUp("a");
    person.release(1);
}

TEST(X11InputGrab, AKilledHolderGivesThePersonsDevicesBack) {
    TestDesktop desktop;
    App app(desktop);
    desktop::Person person(desktop);
    auto& probe = desktop.launch({MIRL_CURTAIN_PROBE, "block"});
    ASSERT_TRUE(test::eventually([&] { return probe.output().starts_with("blocking"); }, noticedWithin))
        << probe.output();
    person.type("a");
    ASSERT_EQ(app.got(), std::vector<Got>{}) << "the probe did not block";

    probe.signal(SIGKILL);
    ASSERT_TRUE(probe.wait(noticedWithin));
    person.type("a");
    EXPECT_EQ(app.got(), app.keystroke(XK_a));
}

}  // namespace
}  // namespace mirl::platform::x11
