// Fitting and parking shared windows: sizes for the viewport, stowing, the hold timer and the
// windows the new display pulls in.

#include <limits>

#include "tests/picture/FitterFixture.h"

namespace mirl::test {
namespace {

TEST_F(FitterTest, ParksAPhoneViewportOnTheInvisibleDisplayAtTheAreaHeight) {
    addWindow(7);
    show(7);

    double width = 1170.0 * 2400 / 2532;  // about 1109
    expectNear(frameOf(7), {parking.x, parking.y, width, 2400});
    EXPECT_EQ(windows.window(7).resizes, 1);
    EXPECT_TRUE(defaults.boolean(RetinaDisplay::placedKey));
    auto saved = record().at(7);
    EXPECT_TRUE(saved.parked);
    EXPECT_FALSE(saved.stowed);
    EXPECT_EQ(saved.original, home);
    EXPECT_EQ(saved.viewport, phone);
    expectNear(saved.current, frameOf(7));
}

TEST_F(FitterTest, WhereWindowsCantBeWorkedNothingIsFittedOrRecorded) {
    fitter->setMayWorkWindows(false);
    addWindow(7);
    show(7);
    EXPECT_EQ(frameOf(7), home);
    EXPECT_EQ(windows.window(7).resizes, 0);
    EXPECT_TRUE(record().empty());
}

TEST_F(FitterTest, NeverEnlargesBeyondTheViewport) {
    addWindow(7);
    show(7, Size{800, 600});
    expectNear(frameOf(7), {parking.x, parking.y, 800, 600});
}

TEST_F(FitterTest, AnAppThatInsistsOnAWiderWindowKeepsTheAreaHeight) {
    addWindow(7).minSize = {1400, 0};
    show(7);
    expectNear(frameOf(7), {parking.x, parking.y, 1400, 2400});
    EXPECT_EQ(windows.window(7).resizes, 1);
}

TEST_F(FitterTest, AnAppThatFollowsLateIsWaitedFor) {
    addWindow(7).lag = 2;
    show(7);
    expectNear(frameOf(7), {parking.x, parking.y, 1170.0 * 2400 / 2532, 2400});
    expectNear(record().at(7).current, frameOf(7));
}

TEST_F(FitterTest, WithoutTheDisplayFitsInPlaceInsideItsScreen) {
    displays.canAdd = false;
    addWindow(7);
    show(7);
    // The main screen less the top margin is 1920 x 1040; the window is moved up to fit in it.
    expectNear(frameOf(7), {home.x, 40, 1170.0 * 1040 / 2532, 1040});
    EXPECT_FALSE(record().at(7).parked);
}

TEST_F(FitterTest, ShowingTheSameViewportAgainTakesTheQuickPath) {
    addWindow(7);
    show(7);
    int moves = windows.window(7).moves;
    int resizes = windows.window(7).resizes;
    show(7);
    EXPECT_LE(windows.window(7).moves, moves + 1);
    EXPECT_EQ(windows.window(7).resizes, resizes);

    // A window the app resized meanwhile is fitted afresh.
    windows.window(7).frame.width = 900;
    show(7);
    EXPECT_EQ(windows.window(7).resizes, resizes + 1);
}

TEST_F(FitterTest, ShowingAnotherWindowStowsTheParkedOneAtTheDisplaysRightEdge) {
    addWindow(7);
    addWindow(8, {300, 200, 1000, 700});
    show(7);
    show(8);
    EXPECT_EQ(frameOf(7).x, display.maxX() - WindowFitter::stowedVisible);
    EXPECT_EQ(frameOf(7).y, parking.y);
    EXPECT_TRUE(record().at(7).stowed);
    EXPECT_FALSE(record().at(8).stowed);

    show(7);
    EXPECT_EQ(frameOf(7).origin(), parking);
    EXPECT_FALSE(record().at(7).stowed);
    EXPECT_TRUE(record().at(8).stowed);
}

TEST_F(FitterTest, TheHoldTimerPutsADraggedWindowBackUpToTenTimes) {
    addWindow(7);
    show(7);
    Rect parked = frameOf(7);
    for (int drag = 1; drag <= 12; ++drag) {
        windows.window(7).frame.x = 500;
        queue.advance(WindowFitter::holdInterval);
        if (drag <= 10) {
            EXPECT_EQ(frameOf(7), parked) << "drag " << drag;
        } else {
            EXPECT_EQ(frameOf(7).x, 500) << "drag " << drag;
        }
    }
    EXPECT_EQ(record().at(7).corrections, 10);

    // A new fit starts counting afresh.
    show(7, Size{800, 600});
    EXPECT_EQ(record().at(7).corrections, 0);
}

TEST_F(FitterTest, WindowsTheNewDisplayPullsInAreSentBackWhereTheyWere) {
    addWindow(7);
    Rect bystander{400, 300, 800, 600};
    addWindow(9, bystander);
    displays.onChange = [&] {
        if (displays.isVirtualPresent()) windows.window(9).frame = {2000, 1200, 800, 600};
    };
    show(7);
    EXPECT_EQ(frameOf(9), bystander);

    // It is checked again after 1 s and 3 s.
    windows.window(9).frame = {2000, 1200, 800, 600};
    queue.advance(1s);
    EXPECT_EQ(frameOf(9), bystander);
    windows.window(9).frame = {2000, 1200, 800, 600};
    queue.advance(2s);
    EXPECT_EQ(frameOf(9), bystander);
    windows.window(9).frame = {2000, 1200, 800, 600};
    queue.advance(10s);
    EXPECT_EQ(frameOf(9).x, 2000);
}

TEST_F(FitterTest, FullScreenFixedSizeAndUnknownWindowsAndMeaninglessViewportsAreLeftAlone) {
    addWindow(7).fullScreen = true;
    addWindow(8).resizable = false;
    show(7);
    show(8);
    show(9);
    addWindow(10);
    show(10, Size{0, 800});
    show(10, Size{std::numeric_limits<double>::quiet_NaN(), 800});
    EXPECT_EQ(frameOf(7), home);
    EXPECT_EQ(frameOf(8), home);
    EXPECT_EQ(frameOf(10), home);
    EXPECT_TRUE(record().empty());
    EXPECT_TRUE(displays.added.empty());
}

TEST_F(FitterTest, EnsureDisplayCreatesItOnceAndReturnAllWithoutKeepingRemovesIt) {
    fitter->ensureDisplay();
    fitter->ensureDisplay();
    queue.runReady();
    EXPECT_EQ(displays.added.size(), 1U);
    EXPECT_TRUE(fitter->retina()->bounds().has_value());
    fitter->returnAll(true);
    queue.runReady();
    EXPECT_TRUE(displays.isVirtualPresent());
    fitter->returnAll(false);
    queue.runReady();
    EXPECT_FALSE(displays.isVirtualPresent());
}

}  // namespace
}  // namespace mirl::test
