// Finger scrolls and wheel steps: the pixels they post, the carry between steps, the parked cursor
// and its way back, and the gestures that give way to the person's mouse.

#include <unistd.h>

#include <cmath>

#include "tests/input/InjectorFixture.h"

namespace mirl {
namespace {

using Strings = std::vector<std::string>;

TEST_F(InjectorTest, ScrollCarriesSubPixelStepsAndParksTheCursorUntilItEnds) {
    windows.window(windowID).frame = {100, 100, 1000, 600};
    injector->scroll({Scroll::Phase::began, {0.5F, 0.5F}, 0, 0}, stream);
    run();
    EXPECT_EQ(posted(), (Strings{"move 600,400"}));
    // 0.6 points post nothing; the next step makes 1.2, posts one pixel and keeps 0.2.
    injector->scroll({Scroll::Phase::changed, {0.5F, 0.5F}, 0, 0.001F}, stream);
    run();
    EXPECT_TRUE(posted().empty());
    injector->scroll({Scroll::Phase::changed, {0.5F, 0.5F}, 0, 0.001F}, stream);
    injector->scroll({Scroll::Phase::changed, {0.5F, 0.5F}, 0.1F, -0.5F}, stream);
    // Four picture sizes, or not a number, is no step.
    injector->scroll({Scroll::Phase::changed, {0.5F, 0.5F}, 4, 0}, stream);
    injector->scroll({Scroll::Phase::changed, {0.5F, 0.5F}, 0, std::nanf("")}, stream);
    run();
    EXPECT_EQ(posted(), (Strings{"pixels 0,1", "pixels 100,-299"}));
    // The cursor goes back 0.15 s after the last step, and a later end has nothing to put back.
    advance(InputInjector::scrollPutBackDelay + InputInjector::putBackPause);
    EXPECT_EQ(posted(), (Strings{"move 5,5"}));
    injector->scroll({Scroll::Phase::ended, {0.5F, 0.5F}, 0, 0}, stream);
    run();
    EXPECT_EQ(posted(), (Strings{"endScroll"}));
}

TEST_F(InjectorTest, ThePersonsMouseEndsAScrollAndIgnoresOneThatBeganWhileItMoved) {
    injector->scroll({Scroll::Phase::began, {0.5F, 0.5F}, 0, 0}, stream);
    injector->scroll({Scroll::Phase::changed, {0.5F, 0.5F}, 0, 0.1F}, stream);
    run();
    posted();
    watch.personMoves();
    run();
    EXPECT_EQ(posted(), (Strings{"move 5,5"}));  // Put back at once.
    injector->scroll({Scroll::Phase::changed, {0.5F, 0.5F}, 0, 0.1F}, stream);
    run();
    EXPECT_TRUE(posted().empty());

    // A gesture that begins while the person moves is dropped to its end.
    watch.personMoves();
    injector->scroll({Scroll::Phase::began, {0.5F, 0.5F}, 0, 0}, stream);
    injector->scroll({Scroll::Phase::changed, {0.5F, 0.5F}, 0, 0.1F}, stream);
    run();
    EXPECT_TRUE(posted().empty());
}

TEST_F(InjectorTest, WheelStepsPostLinesOrPixelsAndGroupIntoGestures) {
    auto step = [](float dx, float dy, std::uint8_t phase, std::uint8_t momentum, bool lines) {
        return WheelStep{{0.5F, 0.5F}, dx, dy, phase, momentum, lines};
    };
    injector->wheel(step(0, 2.5F, 0, 0, true), stream);
    injector->wheel(step(-2.5F, 0, 0, 0, true), stream);
    run();
    EXPECT_EQ(posted(), (Strings{"move 600,500", "lines 0,3", "lines -3,0"}));
    EXPECT_EQ(windows.activated.size(), 1U);

    // Classic steps 0.4 s apart are one gesture; a pause of more than 0.5 s starts another, which
    // ends a drag and focuses the window again.
    advance(400ms);
    injector->wheel(step(0, 1, 0, 0, true), stream);
    run();
    EXPECT_EQ(windows.activated.size(), 1U);
    drag(Scroll::Phase::began, {0.2F, 0.2F});
    advance(600ms);
    injector->wheel(step(0, 1, 0, 0, true), stream);
    run();
    EXPECT_FALSE(poster.holds(platform::MouseButton::left));
    EXPECT_EQ(windows.activated.size(), 3U);

    // Pixel steps carry their fractions until the momentum ends.
    posted();
    injector->wheel(step(0, 0.0004F, WheelStep::began, 0, false), stream);
    injector->wheel(step(0, 0.0004F, 0, WheelStep::ended, false), stream);
    injector->wheel(step(0, 1000, WheelStep::changed, 0, false), stream);  // Too far: dropped.
    run();
    EXPECT_EQ(posted(), (Strings{"pixels 0,0", "pixels 0,0", "endScroll"}));

    // A step at the limits scrolls a page of the 1000 by 800 window at most, whatever it asks for.
    injector->wheel(step(999, -999, WheelStep::changed, 0, false), stream);
    injector->wheel(step(-999, 999, 0, 0, true), stream);
    run();
    EXPECT_EQ(posted(), (Strings{"pixels 1000,-800", "lines -20,16"}));
}

TEST_F(InjectorTest, NoScrollOrWheelStepReachesAWindowOverTheSharedOne) {
    // X11 scrolls whatever lies under the pointer. This program's own alert over the shared window
    // there takes no step of a scroll, a wheel gesture or a caret's reveal; a cover that lets
    // everything through holds nothing back.
    auto scrollGesture = [this] {
        injector->scroll({Scroll::Phase::began, {0.5F, 0.5F}, 0, 0}, stream);
        injector->scroll({Scroll::Phase::changed, {0.5F, 0.5F}, 0, 0.1F}, stream);
        injector->scroll({Scroll::Phase::changed, {0.5F, 0.5F}, 0, 0.1F}, stream);
        injector->scroll({Scroll::Phase::ended, {0.5F, 0.5F}, 0, 0}, stream);
        advance(1s);
        return poster.linesStarting("pixels").size();
    };
    auto wheelGesture = [this] {
        injector->wheel(WheelStep{{0.5F, 0.5F}, 0, 1, WheelStep::began, 0, true}, stream);
        injector->wheel(WheelStep{{0.5F, 0.5F}, 0, 1, WheelStep::changed, 0, true}, stream);
        advance(1s);
        return poster.linesStarting("lines").size();
    };
    windows.add({.id = 9, .pid = ::getpid(), .layer = 1, .frame = {300, 400, 700, 300}});
    EXPECT_EQ(scrollGesture(), 0U);
    EXPECT_EQ(wheelGesture(), 0U);
    // Nor does the reveal of a caret above the window, which scrolls at the window's middle.
    focusTextArea({400, 105, 2, 10}, {100, 100, 1000, 800});
    injector->setTyping(stream);
    advance(InputInjector::secondReveal + 1s);
    injector->setTyping(nullptr);
    EXPECT_TRUE(poster.linesStarting("pixels").empty());
    windows.close(9);
    windows.add({.id = 9, .pid = ::getpid(), .layer = 1, .frame = {0, 0, 1920, 1080}, .takesInput = false});
    EXPECT_EQ(scrollGesture(), 2U);
    EXPECT_EQ(wheelGesture(), 2U);
}

TEST_F(InjectorTest, WheelStepsDuringAHoverLeaveTheCursorAtTheHoverPoint) {
    injector->hover(NormalizedPoint{0.2F, 0.2F}, stream);
    run();
    posted();
    injector->wheel(WheelStep{{0.5F, 0.5F}, 0, 1, 0, 0, true}, stream);
    advance(1s);
    EXPECT_EQ(posted(), (Strings{"lines 0,1"}));
}

}  // namespace
}  // namespace mirl
