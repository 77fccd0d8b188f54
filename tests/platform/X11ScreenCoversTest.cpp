// The curtain's covers on the test desktop's real X server under openbox: what the screen shows with
// them up, menus and other override-redirect windows mapped later included; that clicks go through;
// the screens they follow; stepping down for a prompt of our own; and a screen that comes back when
// the process that covered it dies.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>

#include "kit/base/AsioQueue.h"
#include "platform/linux/x11/X11Displays.h"
#include "platform/linux/x11/X11ScreenCovers.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/platform/Sandbox.h"

// Last: Xlib's macros (None, Bool) break the headers of others.
#include <X11/Xutil.h>

#include "tests/desktop/XConnection.h"

namespace mirl::platform::x11 {
namespace {

using namespace std::chrono_literals;
using desktop::TestDesktop;

constexpr auto noticedWithin = 5s;
constexpr unsigned long red = 0xff0000, blue = 0x0000ff;
/// The caller's picture: a green square of this side in the middle of each cover.
constexpr int pictureSide = 40;
constexpr std::uint32_t green = 0x00ff00;

ScreenCovers::Painter greenSquare() {
    return [](DisplayID, int, int) -> std::optional<PixelRef> {
        auto picture = PixelBuffer::make(PixelFormat::bgra, pictureSide, pictureSide);
        if (!picture) return std::nullopt;
        Plane plane = (*picture)->plane(0);
        for (int y = 0; y < plane.height; ++y)
            std::fill_n(reinterpret_cast<std::uint32_t*>(plane.data + y * plane.stride), plane.width, green);
        return picture;
    };
}

struct ImageFree {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, ImageFree>;

/// The test's own view of the screen, and windows that stand for other apps.
class Screen {
  public:
    explicit Screen(const TestDesktop& desktop) : display_(desktop::openDisplay(desktop.displayName())) {}

    /// A window of `colour`, mapped once this returns; override-redirect ones stand for menus.
    Window window(unsigned long colour, int x, int y, int width, int height, bool overrideRedirect) {
        Display* d = display_.get();
        XSetWindowAttributes attributes{};
        attributes.background_pixel = colour;
        attributes.override_redirect = overrideRedirect ? True : False;
        attributes.event_mask = StructureNotifyMask | ButtonPressMask;
        Window window = XCreateWindow(d, DefaultRootWindow(d), x, y, unsigned(width), unsigned(height), 0,
                                      CopyFromParent, InputOutput, CopyFromParent,
                                      CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
        XMapWindow(d, window);
        for (XEvent event{}; XWindowEvent(d, window, StructureNotifyMask, &event), event.type != MapNotify;) {
        }
        XSync(d, False);
        return window;
    }
    /// Where a window's middle is on the screen.
    std::pair<int, int> centre(Window window) const {
        Display* d = display_.get();
        XWindowAttributes attributes{};
        XGetWindowAttributes(d, window, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(d, window, DefaultRootWindow(d), attributes.width / 2, attributes.height / 2,
                              &x, &y, &child);
        return {x, y};
    }
    /// The colour of one pixel of the whole screen, as a screenshot has it.
    unsigned long at(int x, int y) const {
        Display* d = display_.get();
        Image image(XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap));
        return image ? XGetPixel(image.get(), 0, 0) & 0xffffff : 0xdeadbeef;
    }
    /// How many pixels of that rectangle are not black, but for the picture in its middle.
    int notBlack(int left, int top, int width, int height) const {
        Display* d = display_.get();
        Image image(XGetImage(d, DefaultRootWindow(d), left, top, unsigned(width), unsigned(height),
                              AllPlanes, ZPixmap));
        if (!image) return -1;
        int found = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool inPicture = x >= (width - pictureSide) / 2 && x < (width + pictureSide) / 2 &&
                                 y >= (height - pictureSide) / 2 && y < (height + pictureSide) / 2;
                if (!inPicture && (XGetPixel(image.get(), x, y) & 0xffffff) != 0) ++found;
            }
        return found;
    }
    /// Whether `window` got a button press since the last look.
    bool clicked(Window window) {
        Display* d = display_.get();
        XSync(d, False);
        for (XEvent event{}; XCheckWindowEvent(d, window, ButtonPressMask, &event);) return true;
        return false;
    }

  private:
    desktop::DisplayPointer display_;
};

/// Covers made and used on a queue of their own, as the program's main queue would.
struct Covers {
    explicit Covers(const TestDesktop& desktop)
        : x(*XcbConnection::open(desktop.displayName())),
          displays(x, VirtualDisplaySpec{"Mirlbeam", 0x4D48, 1, 1, 2440, 2440, 60}) {
        queue.sync([&] { covers = std::make_unique<X11ScreenCovers>(queue, desktop.displayName()); });
    }
    ~Covers() {
        queue.sync([&] { covers.reset(); });
    }
    bool coverAll() {
        bool up = false;
        auto screens = displays.online();
        queue.sync([&] { up = covers->cover(screens, greenSquare()); });
        return up;
    }
    template <class F>
    void on(F f) {
        queue.sync([&] { f(*covers); });
    }

    std::shared_ptr<XcbConnection> x;
    X11Displays displays;
    AsioQueue queue{"covers"};
    std::unique_ptr<X11ScreenCovers> covers;
};

TEST(X11ScreenCovers, ShowOnlyThemselvesOverWindowsAndMenusMappedLaterAndLetClicksThrough) {
    TestDesktop desktop;
    Screen screen(desktop);
    desktop::Person person(desktop);
    const int width = desktop.screenWidth(), height = desktop.screenHeight();
    Window app = screen.window(red, 100, 100, 400, 300, true);
    ASSERT_TRUE(test::eventually([&] { return screen.at(300, 250) == red; }, noticedWithin));

    Covers covers(desktop);
    ASSERT_TRUE(covers.coverAll());
    EXPECT_EQ(screen.notBlack(0, 0, width, height), 0) << "something else shows";
    EXPECT_EQ(screen.at(width / 2, height / 2), green) << "the caller's picture is not shown";

    screen.window(blue, 50, 50, 300, 200, true);
    EXPECT_TRUE(test::eventually([&] { return screen.at(60, 60) == 0; }, noticedWithin))
        << "a menu shows above";
    EXPECT_EQ(screen.notBlack(0, 0, width, height), 0);

    person.click(300, 250);
    EXPECT_TRUE(test::eventually([&] { return screen.clicked(app); }, noticedWithin))
        << "the covers took the click";

    covers.on([](ScreenCovers& c) { c.uncover(); });
    EXPECT_TRUE(test::eventually([&] { return screen.at(300, 250) == red; }, noticedWithin));
}

TEST(X11ScreenCovers, CoverTheScreensTheyAreGivenSayWhenScreensChangeAndStepDownForOurOwnPrompt) {
    TestDesktop desktop;
    Screen screen(desktop);
    Covers covers(desktop);
    std::atomic<int> changes = 0;
    covers.on([&](ScreenCovers& c) { c.onScreensChanged([&] { ++changes; }); });
    ASSERT_TRUE(covers.coverAll());
    ASSERT_TRUE(desktop.run({"xrandr", "--addmode", "DUMMY1", "1280x1024"}).succeeded());
    ASSERT_TRUE(
        desktop.run({"xrandr", "--output", "DUMMY1", "--mode", "1280x1024", "--pos", "1920x0"}).succeeded());
    EXPECT_TRUE(test::eventually([&] { return changes > 0; }, noticedWithin)) << "not told of the new screen";
    screen.window(red, 2000, 100, 200, 200, true);
    EXPECT_EQ(screen.at(2100, 200), red) << "a screen it was not given is covered";
    ASSERT_TRUE(covers.coverAll());
    EXPECT_EQ(screen.at(2100, 200), 0u) << "the new screen is not covered";
    EXPECT_EQ(screen.notBlack(1920, 0, 1280, 1024), 0);

    covers.on([](ScreenCovers& c) { c.stepDown(true); });
    // A window of this process's that the window manager places, as the owner's password prompt is.
    auto [x, y] = screen.centre(screen.window(blue, 700, 400, 300, 200, false));
    EXPECT_TRUE(test::eventually([&] { return screen.at(x, y) == blue; }, noticedWithin))
        << "our prompt stays hidden";
    // The window manager keeps its panel above every window, the covers included, from now on.
    EXPECT_EQ(screen.notBlack(x + 200, 0, 1920 - x - 200, 1000), 0)
        << "stepped down, more than our prompt shows";
    covers.on([](ScreenCovers& c) { c.stepDown(false); });
    EXPECT_TRUE(test::eventually([&] { return screen.at(x, y) != blue; }, noticedWithin))
        << "stepped up, the prompt shows";
}

TEST(X11ScreenCovers, ScreensOfAKilledCovererShowTheDesktopAgain) {
    TestDesktop desktop;
    Screen screen(desktop);
    screen.window(red, 100, 100, 400, 300, true);
    auto& probe = desktop.launch({MIRL_CURTAIN_PROBE, "cover"});
    ASSERT_TRUE(test::eventually([&] { return probe.output().starts_with("covered"); }, noticedWithin))
        << probe.output();
    EXPECT_EQ(screen.at(300, 250), 0u);
    probe.signal(SIGKILL);
    ASSERT_TRUE(probe.wait(noticedWithin));
    EXPECT_TRUE(test::eventually([&] { return screen.at(300, 250) == red; }, noticedWithin));
}

}  // namespace
}  // namespace mirl::platform::x11
