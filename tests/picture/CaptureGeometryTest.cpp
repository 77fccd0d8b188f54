/*
 * Checks the arithmetic that sizes a window's capture and then finds the window inside the
 * captured surface. The CaptureSizing tests run tables of windows through the capture size, the
 * even rounding and the choice of scale. The CropGeometry tests use a fake window server, whose
 * lookup functions count their calls, so they show both which rectangle comes out and when the
 * server is asked at all. Most of them share one window, number 5 of process 42 at (100, 100) with
 * 1000 x 800 points, and one frame that also holds a sheet above it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MirlbeamHost/picture/CaptureGeometry.h"

namespace mirl {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// With children the capture grows by 160 points a side length while the picture keeps the window's
// size: (1000 + 160) * 2 = 2320 wide against 2000. Where a limit binds, one factor shrinks both.
// For 3000 x 200 that is 3840 / 3160 = 1.21519, giving a height of 360 * 1.21519 = 437.5, cut to
// the even 436. The budget row comes to about 10.6 million pixels.
TEST(CaptureSizing, SizesTheCaptureAndThePictureWithinTheLimits) {
    struct Case {
        Size window;
        bool children;
        double scale;
        double factor;
        int width, height, pictureWidth, pictureHeight;
    };
    const Case cases[] = {
        {{1000, 800}, true, 2, 2, 2320, 1920, 2000, 1600},
        {{1000, 800}, false, 2, 2, 2000, 1600, 2000, 1600},
        {{1000, 800}, true, 1, 1, 1160, 960, 1000, 800},
        {{2440, 2000}, true, 2, 1.37424, 3572, 2968, 3352, 2748},  // the pixel budget
        {{3000, 200}, true, 2, 1.21519, 3840, 436, 3644, 242},     // the longest side
        {{1, 1}, true, 2, 2, 322, 322, 2, 2},
        {{0, 0}, false, 1, 1, 2, 2, 2, 2},
        {{1001, 801}, false, 1, 1, 1000, 800, 1000, 800},  // even, never rounded up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.window.width << "x" << c.window.height << (c.children ? " +" : ""));
        auto got = CaptureSizing::configure(c.window, c.scale, c.children);
        // The table's factors are rounded to five decimals, hence the tolerance. The sizes must
        // match exactly.
        EXPECT_NEAR(got.factor, c.factor, 1e-5);
        EXPECT_EQ(got.width, c.width);
        EXPECT_EQ(got.height, c.height);
        EXPECT_EQ(got.pictureWidth, c.pictureWidth);
        EXPECT_EQ(got.pictureHeight, c.pictureHeight);
    }
    // A smaller longest side binds as the default one does.
    auto bounded = CaptureSizing::configure({1000, 800}, 2, false, 1000);
    // The fourth argument limits the longest side: 1000 points at scale 2 would be 2000 pixels, so
    // the factor falls to 1 and the height comes out as 800.
    EXPECT_EQ(bounded.width, 1000);
    EXPECT_EQ(bounded.pictureHeight, 800);
}

TEST(CaptureSizing, EvenTruncatesClearsTheLowBitAndKeepsTwoPixels) {
    // 5.9 truncates to 5 and loses its low bit to become 4. Small, negative and NaN values end at
    // 2, and a value too large for an int ends at the largest even one.
    const std::pair<double, int> cases[] = {{5.9, 4},  {4, 4},   {3.0, 2},
                                            {2.99, 2}, {1, 2},   {0, 2},
                                            {-7, 2},   {nan, 2}, {1e30, std::numeric_limits<int>::max() - 1}};
    for (auto [v, want] : cases) EXPECT_EQ(CaptureSizing::even(v), want) << v;
}

TEST(CaptureSizing, CapturesAtTwoPixelsAPointOnlyWithItsCentreOnTheInvisibleDisplay) {
    // Covers x from 1920 to 3200 and y from 1080 to 1880 in points, at scale 2. The near edges
    // belong to it and the far edges do not, so a centre at (1920, 1080) counts and one at (3200,
    // 1880) does not.
    const CaptureSizing::InvisibleDisplay display{{1920, 1080, 1280, 800}, 2};
    struct Case {
        Rect window;
        std::optional<CaptureSizing::InvisibleDisplay> display;
        double scale;
    };
    const Case cases[] = {
        {{2000, 1100, 600, 400}, display, 2},
        {{1700, 1000, 600, 400}, display, 2},  // centre (2000, 1200) is on it, the corner is not
        {{1000, 1000, 600, 400}, display, 1},  // centre (1300, 1200) is not
        {{1620, 880, 600, 400}, display, 2},   // centre on the left and top edges
        {{2900, 1680, 600, 400}, display, 1},  // centre (3200, 1880) on the far edges
        {{2000, 1100, 600, 400}, std::nullopt, 1},
    };
    // The last argument, 1, is the scale expected back when the centre is elsewhere or there is no
    // such display.
    for (const auto& c : cases)
        EXPECT_EQ(CaptureSizing::captureScale(c.window, c.display, 1), c.scale)
            << c.window.x << "," << c.window.y;
}

/// A window server with one window and a sheet of its process, counting what it is asked.
struct WindowServer {
    // Tests change this and the list between calls to play a window that moves, closes or loses
    // its sheet.
    std::optional<Rect> frame = Rect{100, 100, 1000, 800};
    std::vector<OnScreenWindow> windows = {
        {7, 42, Rect{300, 50, 400, 300}},    // the sheet, above the window
        {9, 99, Rect{0, 0, 1000, 850}},      // another app's window of just the right size
        {5, 42, Rect{100, 100, 1000, 800}},  // the window itself
        {8, std::nullopt, Rect{100, 50, 10, 10}},
    };
    int frameLookups = 0;
    int listLookups = 0;

    // The two functions hold a pointer to this server, so it must outlive the returned value. The
    // comma counts the call first and then returns a copy of the current state.
    CropGeometry::Window window(Size capturedSize = {1000, 800}) {
        return {5, 42, capturedSize, [this] { return ++frameLookups, frame; },
                [this] { return ++listLookups, windows; }};
    }
};

// The content starts at (10, 20) and is 1000 x 850 points, 50 taller than the window because of
// the sheet. The last value is the 2 pixels a point that the expected rectangles use.
const FrameInfo sheetFrame{Rect{10, 20, 1000, 850}, 1, 2};

TEST(CropGeometry, FindsTheWindowInASurfaceThatHoldsItsSheetAndRemembersIt) {
    WindowServer server;
    CropGeometry geometry;
    auto rect = geometry.cropRect(sheetFrame, 2040, 1780, server.window());
    ASSERT_TRUE(rect);
    // The sheet starts at y 50 and the window at 100, so the window lies 50 points down in the
    // content: x is 10 * 2 = 20 and y is (20 + 50) * 2 = 140.
    EXPECT_EQ(*rect, (Rect{20, 140, 2000, 1600}));
    EXPECT_EQ(server.listLookups, 1);

    // The same geometry again asks the window server nothing, even when the window moved since.
    server.frame = Rect{500, 500, 1000, 800};
    EXPECT_EQ(geometry.cropRect(sheetFrame, 2040, 1780, server.window()), rect);
    EXPECT_EQ(server.frameLookups, 1);
    EXPECT_EQ(server.listLookups, 1);

    // Forgotten, as after a new configuration: found anew, here without a sheet above any more.
    geometry.forget();
    server.windows.clear();
    // Without the sheet nothing explains a surface 850 points high around a window of 800, so no
    // rectangle is found. The answer also shows that the remembered one is really gone.
    EXPECT_FALSE(geometry.cropRect(sheetFrame, 2040, 1780, server.window()));
    EXPECT_EQ(server.frameLookups, 2);

    // A surface just the window's size needs no list at all.
    server.listLookups = 0;
    // 1001 x 802 is close enough to 1000 x 800 to be the window alone. The rectangle still takes
    // the window's own size, not the surface's.
    auto alone = geometry.cropRect({Rect{0, 0, 1001, 802}, 1, 1}, 1001, 802, server.window());
    EXPECT_EQ(alone, (Rect{0, 0, 1000, 800}));
    EXPECT_EQ(server.listLookups, 0);
}

TEST(CropGeometry, UsesTheWholeFrameWhenTheCaptureDoesNotSayWhereTheWindowIs) {
    // Covers a missing rectangle, either scale missing, and scales that are zero, negative or NaN.
    const FrameInfo cases[] = {
        {},
        {std::nullopt, 1, 2},
        {Rect{0, 0, 10, 10}, std::nullopt, 2},
        {Rect{0, 0, 10, 10}, 1, std::nullopt},
        {Rect{0, 0, 10, 10}, 0, 2},
        {Rect{0, 0, 10, 10}, 1, -1},
        {Rect{0, 0, 10, 10}, nan, 2},
    };
    WindowServer server;
    CropGeometry geometry;
    for (const auto& info : cases)
        EXPECT_EQ(geometry.cropRect(info, 640, 480, server.window()), (Rect{0, 0, 640, 480}));
    // The frame's own values are judged before the window server is asked, so unusable ones cost
    // no lookup.
    EXPECT_EQ(server.frameLookups, 0);
}

TEST(CropGeometry, FindsNoRectangleWhileTheWindowIsGoneOrNotTheCapturedSize) {
    WindowServer server;
    CropGeometry geometry;
    // The capture was set up for a height of 801 and the window is now 800, so even one point of
    // difference counts as resized.
    EXPECT_FALSE(geometry.cropRect(sheetFrame, 2040, 1780, server.window({1000, 801}))) << "resized";
    server.frame.reset();
    EXPECT_FALSE(geometry.cropRect(sheetFrame, 2040, 1780, server.window())) << "gone";
    // The frame is checked before the list, so neither failure goes on to fetch the windows.
    EXPECT_EQ(server.listLookups, 0);
}

TEST(CropGeometry, FindsTheSurfaceOriginFromTheSameProcessesWindows) {
    const Rect frame{100, 100, 1000, 800};
    struct Case {
        const char* what;
        Size surface;
        std::vector<OnScreenWindow> windows;
        std::optional<Point> origin;
    };
    // A surface matches when the window's frame, joined with other windows of its process, has the
    // surface's size. The menu alone gives 1100 x 800 and the sheet alone 1000 x 850; only
    // together do they make 1100 x 850, whose corner is (0, 50). In the row before, the first
    // window gives a height of 840, 10 short of the surface, so the search goes on to the second.
    const Case cases[] = {
        {"the window alone, within 3 points", {1002.9, 797.1}, {}, Point{100, 100}},
        {"a sheet above", {1000, 850}, {{7, 42, Rect{300, 50, 400, 300}}}, Point{100, 50}},
        {"another process's window is no sheet",
         {1000, 850},
         {{7, 41, Rect{300, 50, 400, 300}}},
         std::nullopt},
        {"a window without a process",
         {1000, 850},
         {{7, std::nullopt, Rect{300, 50, 400, 300}}},
         std::nullopt},
        {"a window without bounds", {1000, 850}, {{7, 42, std::nullopt}}, std::nullopt},
        {"the window's own entry is skipped", {1000, 850}, {{5, 42, Rect{100, 50, 1000, 850}}}, std::nullopt},
        {"too large to be a child", {1000, 850}, {{7, 42, Rect{0, 0, 2000, 2000}}}, std::nullopt},
        {"the first that fits alone",
         {1000, 850},
         {{6, 42, Rect{100, 60, 100, 100}}, {7, 42, Rect{300, 50, 400, 300}}},
         Point{100, 50}},
        {"a menu to the left and a sheet above, together",
         {1100, 850},
         {{6, 42, Rect{0, 300, 200, 200}}, {7, 42, Rect{300, 50, 400, 300}}},
         Point{0, 50}},
        {"nothing matches", {1500, 1500}, {{7, 42, Rect{300, 50, 400, 300}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto list = [&] { return c.windows; };
        EXPECT_EQ(CropGeometry::surfaceOrigin(5, 42, c.surface, frame, list), c.origin) << c.what;
    }
}

}  // namespace
}  // namespace mirl
