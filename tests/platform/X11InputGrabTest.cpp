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
    /// Everything the window got until the release of `last` (a key pressed through XTEST, or the
    /// person's); fails when it does not come.
    std::vector<Got> until(KeySym last) {
        Display* d = display_.get();
        std::vector<Got> got;
        auto giveUp = std::chrono::steady_clock::now() + noticedWithin;
        while (std::chrono::steady_clock::now() < giveUp) {
            while (XPending(d) > 0) {
                XEvent event{};
                XNextEvent(d, &event);
                if (event.type == KeyPress || event.type == KeyRelease)
                    got.push_back({event.type, event.xkey.keycode});
                else if (event.type == ButtonPress || event.type == ButtonRelease)
                    got.push_back({event.type, event.xbutton.button});
                if (event.type == KeyRelease && event.xkey.keycode == key(last)) return got;
            }
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "the window never got the release of " << XKeysymToString(last);
        return got;
    }
    bool keyDown(KeySym keysym) const {
        char keys[32];
        XQueryKeymap(display_.get(), keys);
        return (keys[key(keysym) / 8] >> (key(keysym) % 8) & 1) != 0;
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
    auto escape = app.key(XK_Escape);
    EXPECT_EQ(app.until(XK_Escape), (std::vector<Got>{{KeyPress, escape}, {KeyRelease, escape}}))
        << "the person's input reached the app, or posted input did not";

    grab.release();
    person.click(10, 10);
    person.type("a");
    auto a = app.key(XK_a);
    EXPECT_EQ(app.until(XK_a),
              (std::vector<Got>{{ButtonPress, 1}, {ButtonRelease, 1}, {KeyPress, a}, {KeyRelease, a}}))
        << "released, the person's input still does not reach the app";
    EXPECT_EQ(reports.take(2), (std::vector{leftButtonDown, leftButtonUp}))
        << "released, it no longer watches";

    grab.stop();
    ASSERT_EQ(grab.start(InputGrab::Mode::watch, reports.callback()), InputGrab::Mode::watch);
    person.key("Escape");
    EXPECT_EQ(reports.take(2), (std::vector{escapeDown, escapeUp}));
    EXPECT_EQ(app.until(XK_Escape), (std::vector<Got>{{KeyPress, escape}, {KeyRelease, escape}}))
        << "watching blocked the person";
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
    app.post(XK_Escape);
    auto escape = app.key(XK_Escape);
    ASSERT_EQ(app.until(XK_Escape), (std::vector<Got>{{KeyPress, escape}, {KeyRelease, escape}}))
        << "the probe did not block";

    probe.signal(SIGKILL);
    ASSERT_TRUE(probe.wait(noticedWithin));
    person.type("a");
    auto a = app.key(XK_a);
    EXPECT_EQ(app.until(XK_a), (std::vector<Got>{{KeyPress, a}, {KeyRelease, a}}));
}

}  // namespace
}  // namespace mirl::platform::x11
