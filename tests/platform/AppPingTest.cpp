// The window manager's ping on the test desktop's real X server, to a window of the test's own whose
// answers the test gives by hand: an app that lets one ping go unanswered is not waited for again
// until it answers, and a silent window that goes away is forgotten.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/linux/x11/AppPing.h"
#include "tests/desktop/TestDesktop.h"

// Last: Xlib's macros (None, Bool) break the headers of others.
#include <X11/Xatom.h>

#include "tests/desktop/XConnection.h"

namespace mirl::platform::x11 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// A window that says it answers pings, as an app's does.
Window pingableWindow(Display* display) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    XSetWMProtocols(display, window, &ping, 1);
    XSync(display, False);
    return window;
}

/// Answers the pings that have come to the window, as its app would from its event loop; how many.
int answerPings(Display* display, Duration patience) {
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    int answered = 0;
    auto until = Clock::now() + patience;
    while (answered == 0 && Clock::now() < until) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != ClientMessage || event.xclient.message_type != protocols ||
                Atom(event.xclient.data.l[0]) != ping)
                continue;
            Window root = DefaultRootWindow(display);
            event.xclient.window = root;
            XSendEvent(display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
            ++answered;
        }
        XFlush(display);
        std::this_thread::sleep_for(5ms);
    }
    return answered;
}

TEST(AppPing, AnAppThatMissedAnAnswerIsNotWaitedForAgainUntilItAnswers) {
    desktop::TestDesktop desktop({.tray = desktop::Tray::none});
    auto display = desktop::openDisplay(desktop.displayName());
    Window created = pingableWindow(display.get());
    auto window = static_cast<xcb_window_t>(created);
    AppPing ping(desktop.displayName());
    ASSERT_TRUE(ping.answers(window));

    // The app is busy: one wait of the whole time-out, and then none.
    auto asked = Clock::now();
    EXPECT_FALSE(ping.ping(window, 300ms));
    EXPECT_GE(Clock::now() - asked, 300ms);
    EXPECT_TRUE(ping.isSilent(window));
    asked = Clock::now();
    EXPECT_FALSE(ping.ping(window, 3s));
    EXPECT_LT(Clock::now() - asked, 100ms);

    // It catches up and answers the ping that it was sent, long after anyone waited for it.
    ASSERT_EQ(answerPings(display.get(), 2s), 1);
    EXPECT_TRUE(desktop::eventually([&] { return !ping.isSilent(window); }, 5s));
    {
        std::jthread app([&] { answerPings(display.get(), 5s); });
        EXPECT_TRUE(ping.ping(window, 3s));
    }

    // A silent window that goes away is forgotten, so a window given its id later is not silent.
    EXPECT_FALSE(ping.ping(window, 100ms));
    XDestroyWindow(display.get(), created);
    XSync(display.get(), False);
    EXPECT_TRUE(desktop::eventually([&] { return !ping.isSilent(window); }, 5s));
}

}  // namespace
}  // namespace mirl::platform::x11
