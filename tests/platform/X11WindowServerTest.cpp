// The window server on a real desktop with real apps (xterm, mousepad, thunar) under openbox and
// xfwm4: what it lists, what it changes, and windows that vanish while it looks.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <atomic>
#include <thread>

#include "platform/linux/x11/X11WindowServer.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/platform/DesktopEntries.h"
#include "tests/platform/Sandbox.h"

// Last: Xlib's macros (None, Bool) break the headers of others.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "tests/desktop/XConnection.h"

namespace mirl::platform::x11 {
namespace {

using namespace std::chrono_literals;
using desktop::TestDesktop;
using desktop::WindowManager;

/// Long enough for a window manager or an app to follow a request.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    return test::eventually(done, limit);
}

/// A window server on the desktop, and the test's own Xlib connection for what the person or an app
/// would do to a window.
struct OnDesktop {
    // Both connections are opened to the same display. What the test does through `display`
    // reaches the server under test as another client's doing, never through its own connection.
    explicit OnDesktop(TestDesktop& desktop)
        : x(*XcbConnection::open(desktop.displayName())),
          server(x, entries),
          display(desktop::openDisplay(desktop.displayName())) {}

    // Takes a fresh listing on every call, so it can be polled from eventually(). An empty answer
    // means that the listing lacks the id.
    std::optional<WindowRecord> record(WindowID id) {
        auto windows = server.windows().value();
        for (auto& window : windows)
            if (window.id == id) return window;
        return std::nullopt;
    }
    /// A request to the window manager about `id`, as an app or a pager sends it.
    void sendToWindowManager(WindowID id, const char* type, long first, long second = 0, long third = 0) {
        // A 32-bit client message carries its data in `l`, which Xlib declares as long whatever
        // the size of a long. Fields that the caller leaves out go as 0.
        Display* d = display.get();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = XInternAtom(d, type, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        event.xclient.data.l[1] = second;
        event.xclient.data.l[2] = third;
        // For _NET_WM_STATE the fourth field says who asks, and 1 stands for an ordinary
        // application.
        event.xclient.data.l[3] = 1;
        // The message goes to the root window with the substructure masks because the window
        // manager listens there; sent to the window itself it would reach the app instead. XSync
        // only makes sure that the X server has it. The window manager acts later, so callers poll
        // for the effect.
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(d, False);
    }
    /// Adds or removes both maximised states, as a title bar's button does.
    void setMaximised(WindowID id, bool on) {
        // One _NET_WM_STATE message may name two states, so both directions change together. The
        // first field is the action: 1 adds them, 0 removes them.
        Display* d = display.get();
        sendToWindowManager(id, "_NET_WM_STATE", on ? 1 : 0,
                            static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)),
                            static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False)));
    }

    // The order of these members matters: `server` is built from `x` and `entries`, so both must
    // be declared before it. They are then also destroyed after it.
    test::DesktopEntries entries;
    std::shared_ptr<XcbConnection> x;
    X11WindowServer server;
    desktop::DisplayPointer display;
};

// Starts an app and waits for its window. Throwing ends the test at once and puts the app's own
// output in the message, which is often the only hint why no window came.
desktop::ClientWindow open(TestDesktop& desktop, const desktop::Argv& argv, std::string_view title) {
    auto& app = desktop.launch(argv);
    auto window = desktop.waitForWindow(title, 15s);
    if (!window) throw std::runtime_error("no window of " + argv[0] + ":\n" + app.output());
    return *window;
}

// Compares each edge value on its own, limit included: for a wanted x of 300, 303 passes and 304
// does not. The slack is in the unit of the rectangles, so at scale 2 it is twice as many pixels.
bool near(const Rect& a, const Rect& b, double tolerance = 3) {
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance &&
           std::abs(a.width - b.width) <= tolerance && std::abs(a.height - b.height) <= tolerance;
}

// For failure messages. It takes an optional so that a window without bounds can be printed too.
std::string text(const std::optional<Rect>& r) {
    if (!r) return "nothing";
    return std::to_string(r->x) + "," + std::to_string(r->y) + " " + std::to_string(r->width) + "x" +
           std::to_string(r->height);
}

// The three apps are opened one after another, each waited for before the next starts. The
// stacking checks near the end depend on that order.
TEST(X11WindowServer, ListsRealAppsWithTheirTitlesOwnersAndLayers) {
    TestDesktop desktop;
    // Not started through open(), because the process itself is needed later: its pid is compared
    // with what the server reports.
    auto& xtermProcess = desktop.launch({"xterm", "-T", "a terminal"});
    auto xterm = desktop.waitForWindow("a terminal", 10s);
    ASSERT_TRUE(xterm) << xtermProcess.output();
    auto mousepad = open(desktop, {"mousepad", "--disable-server"}, "Mousepad");
    auto thunar = open(desktop, {"thunar", desktop.home().string()}, "home");
    OnDesktop on(desktop);
    // A bare window of the test's own: a Latin-1 WM_NAME, no class, no _NET_WM_PID.
    Display* d = on.display.get();
    Window bare = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0);
    XStoreName(d, bare, "caf\xe9");
    XMapWindow(d, bare);
    XSync(d, False);
    // The window manager takes up a new window in its own time, so the listing is polled until it
    // has the window.
    ASSERT_TRUE(eventually([&] { return on.record(WindowID(bare)).has_value(); }));
    EXPECT_EQ(on.server.scale(), 1);
    ASSERT_EQ(on.server.screens().size(), 1u);
    EXPECT_EQ(on.server.screens()[0], (Rect{0, 0, 1920, 1080}));

    // This listing is kept for the panel checks below, while record() takes new ones.
    auto windows = on.server.windows();
    ASSERT_TRUE(windows) << windows.error();
    struct Expected {
        WindowID id;
        const char* title;
        const char* appID;
        const char* appName;
        int pid;
    };
    // A null title is not compared. The bare window names no pid in its properties and has no
    // class, yet its owner must still be this process, with empty app names. Its title is stored
    // as the single Latin-1 byte e9 and must come back as UTF-8.
    for (const auto& want :
         {Expected{WindowID(xterm->id), "a terminal", "debian-xterm", "XTerm", xtermProcess.pid()},
          Expected{WindowID(bare), "caf\u00e9", "", "", ::getpid()},
          Expected{WindowID(mousepad.id), nullptr, "org.xfce.mousepad", "Mousepad", mousepad.pid},
          Expected{WindowID(thunar.id), nullptr, "thunar", "Thunar File Manager", thunar.pid}}) {
        auto record = on.record(want.id);
        ASSERT_TRUE(record) << want.appID;
        if (want.title) {
            EXPECT_EQ(record->title, want.title);
        }
        EXPECT_EQ(record->layer, 0);
        EXPECT_TRUE(record->isOnScreen);
        EXPECT_FALSE(record->isMinimised);
        ASSERT_TRUE(record->owner) << want.appID;
        EXPECT_EQ(record->owner->appID, want.appID);
        EXPECT_EQ(record->owner->appName, want.appName);
        EXPECT_GT(record->owner->pid, 0);
        if (want.pid) {
            EXPECT_EQ(record->owner->pid, want.pid);
        }
        EXPECT_EQ(on.server.bounds(want.id), record->frame);
        // With a pid as second argument, bounds() answers only if that process owns the window.
        // One more than the owner's pid is certainly not the owner's.
        EXPECT_EQ(on.server.bounds(want.id, record->owner->pid + 1), std::nullopt) << "another process's";
        if (want.id != bare) {
            EXPECT_EQ(on.server.windowsOf(record->owner->pid), std::vector<WindowID>{want.id});
        }
    }
    XDestroyWindow(d, bare);
    XSync(d, False);
    auto frame = on.server.bounds(WindowID(xterm->id));
    // At scale 1 points and pixels are the same, so the bounds must equal the geometry the test
    // desktop reports, without conversion.
    EXPECT_EQ(frame, (Rect{double(xterm->x), double(xterm->y), double(xterm->width), double(xterm->height)}));
    // The panel is a dock, above ordinary windows.
    auto panel = std::ranges::find(*windows, std::optional<std::string>("tint2"), &WindowRecord::title);
    ASSERT_NE(panel, windows->end());
    EXPECT_NE(panel->layer, 0);
    // The whole directory is read once per listing at most (for xterm's StartupWMClass).
    on.entries.listings = 0;
    on.server.windows();
    // The count was set to 0 just before, so this is the cost of one listing, however many windows
    // it holds.
    EXPECT_EQ(on.entries.listings, 1);

    auto apps = on.server.runningApps();
    auto xtermApp = std::ranges::find(apps, xtermProcess.pid(), &RunningApp::pid);
    ASSERT_NE(xtermApp, apps.end());
    EXPECT_EQ(xtermApp->appID, "debian-xterm");
    EXPECT_EQ(xtermApp->policy, RunningApp::Policy::regular);
    EXPECT_EQ(xtermApp->location, "/usr/share/applications/debian-xterm.desktop");
    // An app is listed once per process.
    EXPECT_EQ(std::ranges::count(apps, mousepad.pid, &RunningApp::pid), 1);
    // The panel's program has a desktop entry that menus show, but it is a part of the desktop.
    ASSERT_TRUE(panel->owner);
    auto panelApp = std::ranges::find(apps, panel->owner->pid, &RunningApp::pid);
    ASSERT_NE(panelApp, apps.end());
    EXPECT_EQ(panelApp->appID, "tint2");
    EXPECT_EQ(panelApp->policy, RunningApp::Policy::prohibited);

    // Icons: GTK apps carry theirs, xterm none.
    auto png = on.server.iconPNG(mousepad.pid, 48);
    ASSERT_TRUE(png);
    auto icon = QImage::fromData(png->data(), static_cast<int>(png->size()), "PNG");
    EXPECT_EQ(icon.size(), QSize(48, 48));
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(on.server.iconPNG(xtermProcess.pid(), 48), std::nullopt);

    // On screen, front to back: thunar came last, so it is above mousepad and the xterm (the panel
    // is above all).
    auto shown = on.server.onScreen();
    // The position in `shown`, where 0 is the front. `shown` is captured by reference, so the
    // lambda follows each later assignment. An id that is not there gives the size of the list,
    // which is larger than every real position.
    auto at = [&](WindowID id) {
        return std::ranges::find(shown, id, &OnScreenWindow::number) - shown.begin();
    };
    EXPECT_LT(at(WindowID(thunar.id)), at(WindowID(mousepad.id)));
    EXPECT_LT(at(WindowID(mousepad.id)), at(WindowID(xterm->id)));
    // Together with the two checks above, this shows that all three windows were found: a missing
    // one would have the list's size as its position.
    ASSERT_LT(at(WindowID(xterm->id)), std::ssize(shown));
    EXPECT_EQ(shown[std::size_t(at(WindowID(xterm->id)))].bounds, frame);
    EXPECT_EQ(shown[std::size_t(at(WindowID(xterm->id)))].pid, xtermProcess.pid());

    // xterm's menu (Ctrl and a click) is a window of its own, unmanaged, in front of everything.
    desktop::Person person(desktop);
    // The xterm is not minimised here; what counts is that the call also raises it. It must be
    // above thunar before the click, or the click could land on another window.
    on.server.unminimise(WindowID(xterm->id));
    ASSERT_TRUE(eventually([&] {
        shown = on.server.onScreen();
        return at(WindowID(xterm->id)) < at(WindowID(thunar.id));
    }));
    // The button stays down while the list is polled, since the menu lasts only as long as it is
    // held. Button and key are let go before the assertion, so a failure does not leave them
    // pressed.
    person.moveTo(xterm->centreX(), xterm->centreY());
    person.keyDown("Control_L");
    person.press(1);
    bool menuShown = eventually([&] {
        shown = on.server.onScreen();
        return !shown.empty() && shown.front().number != WindowID(xterm->id) &&
               shown.front().pid == xtermProcess.pid();
    });
    person.release(1);
    person.keyUp("Control_L");
    ASSERT_TRUE(menuShown);
    // onScreen() includes unmanaged windows, windows() does not. The same menu is therefore found
    // by one and absent from the other.
    EXPECT_FALSE(on.record(shown.front().number)) << "a menu is not a managed window";
    ASSERT_TRUE(shown.front().bounds);
    EXPECT_TRUE(shown.front().bounds->contains({double(xterm->centreX()), double(xterm->centreY())}))
        << text(shown.front().bounds);
}

// Each test of this suite runs once for every window manager listed at INSTANTIATE_TEST_SUITE_P.
class X11WindowServerUnder : public testing::TestWithParam<WindowManager> {};

TEST_P(X11WindowServerUnder, MinimisesComeBackAndMaximisedMarksOutliveTheConnection) {
    TestDesktop desktop({.windowManager = GetParam()});
    auto mousepad = open(desktop, {"mousepad", "--disable-server"}, "Mousepad");
    WindowID id = WindowID(mousepad.id);
    OnDesktop on(desktop);
    ASSERT_TRUE(on.server.isOnScreen(id));
    EXPECT_TRUE(on.server.canResize(id));
    EXPECT_FALSE(on.server.isFullScreen(id));

    // This only asks the window manager to iconify, as the person's click would, hence the polling
    // after it.
    XIconifyWindow(on.display.get(), mousepad.id, DefaultScreen(on.display.get()));
    XSync(on.display.get(), False);
    ASSERT_TRUE(eventually([&] { return on.server.isMinimised(id); }));
    EXPECT_FALSE(on.server.isOnScreen(id));
    auto record = on.record(id);
    ASSERT_TRUE(record) << "minimised windows are still listed";
    EXPECT_TRUE(record->isMinimised);
    EXPECT_FALSE(record->isOnScreen);
    EXPECT_TRUE(eventually(
        [&] { return std::ranges::none_of(on.server.onScreen(), [&](auto& w) { return w.number == id; }); }));
    on.server.unminimise(id);
    ASSERT_TRUE(eventually([&] { return on.server.isOnScreen(id); }));
    EXPECT_FALSE(on.server.isMinimised(id));

    // A window on another workspace is not on screen; bringing it back brings it here.
    on.sendToWindowManager(id, "_NET_WM_DESKTOP", 1);
    // Workspaces count from 0, so 1 is the second one. Being elsewhere and being minimised must
    // stay distinct: the window is off screen, but not minimised.
    ASSERT_TRUE(eventually([&] { return !on.server.isOnScreen(id); }));
    EXPECT_FALSE(on.server.isMinimised(id));
    on.server.unminimise(id);
    ASSERT_TRUE(eventually([&] { return on.server.isOnScreen(id); }));

    // Un-maximising marks the window; a new connection, as a later run has, still sees the mark.
    EXPECT_FALSE(on.server.wasUnmaximised(id));
    on.server.unmaximise(id);
    // The mark may only be left on a window that was maximised. Otherwise a later remaximise()
    // would enlarge a window that the person never had that way.
    EXPECT_FALSE(on.server.wasUnmaximised(id)) << "it was not maximised";
    on.setMaximised(id, true);
    ASSERT_TRUE(eventually([&] { return on.server.isMaximised(id); }));
    on.server.unmaximise(id);
    ASSERT_TRUE(eventually([&] { return !on.server.isMaximised(id); }));
    {
        // A second server and connection, with `on` still open. Seeing the mark here shows that it
        // is not kept in the memory of the first server object.
        OnDesktop later(desktop);
        EXPECT_TRUE(later.server.wasUnmaximised(id));
        later.server.remaximise(id);
        ASSERT_TRUE(eventually([&] { return later.server.isMaximised(id); }));
        EXPECT_FALSE(later.server.wasUnmaximised(id));
    }
    // remaximise() through the other connection took the mark away, and the first server must see
    // that too instead of an answer it remembered.
    EXPECT_FALSE(on.server.wasUnmaximised(id));
}

TEST_P(X11WindowServerUnder, MovesAndResizesToWhatItReadsBack) {
    TestDesktop desktop({.windowManager = GetParam()});
    auto& xtermProcess = desktop.launch({"xterm", "-T", "to move"});
    auto xterm = desktop.waitForWindow("to move", 10s);
    ASSERT_TRUE(xterm) << xtermProcess.output();
    auto mousepad = open(desktop, {"mousepad", "--disable-server"}, "Mousepad");
    OnDesktop on(desktop);

    struct Case {
        WindowID window;
        Rect wanted;
    };
    // xterm rounds its size to character cells, so it only moves.
    for (auto [window, wanted] :
         {Case{WindowID(xterm->id), {300, 200, 0, 0}}, Case{WindowID(mousepad.id), {700, 150, 640, 480}},
          Case{WindowID(mousepad.id), {40, 500, 500, 300}}}) {
        // Read before the move, because a wanted width of 0 means "keep the size". If the xterm is
        // 480 by 320, {300, 200, 0, 0} becomes {300, 200, 480, 320}; the sizes are then equal and
        // resize() is not called.
        auto before = on.server.bounds(window);
        ASSERT_TRUE(before);
        if (wanted.width == 0) wanted = {wanted.x, wanted.y, before->width, before->height};
        on.server.move(window, wanted.origin());
        if (wanted.size() != before->size()) on.server.resize(window, wanted.size());
        EXPECT_TRUE(eventually([&] { return near(*on.server.bounds(window), wanted); }))
            << "asked for " << text(wanted) << ", got " << text(on.server.bounds(window));
    }

    // At two pixels per point, points are asked for and read back.
    XChangeProperty(on.display.get(), DefaultRootWindow(on.display.get()), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>("Xft.dpi:\t192\n"), 13);
    XSync(on.display.get(), False);
    // 192 dots per inch over the usual 96 gives 2, and the 1920x1080 screen becomes 960x540
    // points. The same server object must notice the changed resource without being made anew.
    EXPECT_EQ(on.server.scale(), 2);
    EXPECT_EQ(on.server.screens()[0], (Rect{0, 0, 960, 540}));
    // In points: on the screen this is 200,160 with 600x400 pixels. A conversion missed in only
    // one direction would show as a factor of two.
    Rect wanted{100, 80, 300, 200};
    on.server.move(WindowID(mousepad.id), wanted.origin());
    on.server.resize(WindowID(mousepad.id), wanted.size());
    EXPECT_TRUE(eventually([&] { return near(*on.server.bounds(WindowID(mousepad.id)), wanted); }))
        << text(on.server.bounds(WindowID(mousepad.id)));
}

INSTANTIATE_TEST_SUITE_P(, X11WindowServerUnder,
                         testing::Values(WindowManager::openbox, WindowManager::xfwm4),
                         [](const auto& param) {
                             // This becomes the last part of the test's name, where gtest allows
                             // only letters, digits and underscores.
                             return param.param == WindowManager::openbox ? "openbox" : "xfwm4";
                         });

// First a window that is certainly gone, asked about in every way; then windows that vanish at
// arbitrary moments under several threads.
TEST(X11WindowServer, WindowsThatVanishWhileItLooksAreAbsentAnswers) {
    TestDesktop desktop;
    OnDesktop on(desktop);
    Display* d = on.display.get();
    Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
    XMapWindow(d, gone);
    XSync(d, False);
    ASSERT_TRUE(eventually([&] { return on.record(WindowID(gone)).has_value(); }));
    XDestroyWindow(d, gone);
    // The server under test uses another connection, so the destruction must have been carried out
    // before it asks.
    XSync(d, False);
    WindowID id = WindowID(gone);
    EXPECT_EQ(on.server.bounds(id), std::nullopt);
    EXPECT_EQ(on.server.title(id), std::nullopt);
    EXPECT_FALSE(on.server.isOnScreen(id));
    EXPECT_FALSE(on.server.isMinimised(id));
    EXPECT_FALSE(on.server.isMaximised(id));
    EXPECT_FALSE(on.server.canResize(id));
    EXPECT_FALSE(on.server.wasUnmaximised(id));
    // These return nothing to check. The point is that a request about a dead window comes back
    // without ending the process.
    on.server.move(id, {1, 1});
    on.server.resize(id, {10, 10});
    on.server.unminimise(id);
    on.server.unmaximise(id);
    on.server.remaximise(id);

    // Windows come and go while other threads list them: every answer is whole, nothing aborts.
    std::atomic<bool> churning{true};
    std::thread churn([&] {
        // The thread has a connection of its own, so its requests do not mix with those on
        // `on.display`.
        auto own = desktop::openDisplay(desktop.displayName());
        for (int i = 0; i < 150; ++i) {
            Window w = XCreateSimpleWindow(own.get(), DefaultRootWindow(own.get()), i, i, 100, 80, 0, 0, 0);
            XStoreName(own.get(), w, "churn");
            XMapWindow(own.get(), w);
            // Without the flush Xlib could hold the requests back and send creation and
            // destruction together. The pause then gives readers time to list the window and lose
            // it before their next question. 150 rounds of 2 ms keep this up for at least 300 ms.
            XFlush(own.get());
            std::this_thread::sleep_for(2ms);
            XDestroyWindow(own.get(), w);
            XFlush(own.get());
        }
        XSync(own.get(), False);
        // Set after the sync, so the X server has handled the last destruction before the readers
        // are told to stop.
        churning = false;
    });
    std::vector<std::thread> readers;
    std::atomic<int> failures{0};
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            // All three readers share one server object and its connection, which is what puts
            // concurrent use to the test.
            while (churning) {
                auto windows = on.server.windows();
                if (!windows) ++failures;
                if (!windows) continue;
                for (const auto& window : *windows) {
                    // The answers are ignored, since any window may be gone by now. Only a failed
                    // listing counts as a failure.
                    on.server.bounds(window.id);
                    on.server.title(window.id);
                    on.server.iconPNG(window.owner ? window.owner->pid : 0, 16);
                }
                on.server.onScreen();
                on.server.runningApps();
            }
        });
    // The churning thread is joined first because it clears the flag that ends the readers' loops.
    churn.join();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(on.x->alive());
    auto windows = on.server.windows();
    ASSERT_TRUE(windows);
    EXPECT_FALSE(std::ranges::any_of(*windows, [](auto& w) { return w.title == "churn"; }));
}

}  // namespace
}  // namespace mirl::platform::x11
