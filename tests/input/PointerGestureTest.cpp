// Clicks, drags and hovers on a scripted desktop: where they land, where the cursor goes after, and
// how they give way to the person's own mouse.

#include <unistd.h>

#include <cmath>

#include "tests/input/InjectorFixture.h"

namespace mirl {
namespace {

using Strings = std::vector<std::string>;

TEST_F(InjectorTest, ClickLandsAtItsPointAndPutsTheCursorBack) {
    // Points past the picture's edges go to the window's edges; the last pixel for the far ones.
    tap({1.5F, -0.2F});
    EXPECT_EQ(posted(), (Strings{"press left 1099,100", "release left 1099,100"}));
    EXPECT_EQ(windows.activated, (std::vector<platform::WindowID>{windowID}));
    // A second click soon after lands with the cursor still there, as a double click must; the
    // cursor goes back once the clicks have stopped.
    advance(InputInjector::clickPutBackDelay / 2);
    onInput([this] { injector->click({1.5F, -0.2F}, 0, 2, {}, stream, [] {}); });
    EXPECT_EQ(posted(), (Strings{"press left 1099,100", "release left 1099,100"}));
    advance(InputInjector::clickPutBackDelay);
    EXPECT_EQ(posted(), (Strings{"move 5,5"}));

    // A right click leaves the cursor where its menu opens, and holds the modifiers around it.
    onInput([this] { injector->click({0.5F, 0.5F}, 1, 1, KeyModifiers::shift, stream, [] {}); });
    EXPECT_EQ(posted(),
              (Strings{"modifiers 2", "press right 600,500", "release right 600,500", "modifiers 0"}));
}

TEST_F(InjectorTest, ClicksThatMustNotLandAreDropped) {
    struct Case {
        const char* why;
        std::function<void(InjectorTest&)> arrange;
    };
    const Case cases[] = {
        {"input cannot be posted", [](InjectorTest& t) { t.poster.allowed = false; }},
        {"the screen is locked", [](InjectorTest& t) { t.lock.locked = true; }},
        {"the window is gone", [](InjectorTest& t) { t.windows.close(windowID); }},
        {"another app's window stays on top there",
         [](InjectorTest& t) {
             t.windows.add({.id = 9, .pid = 77, .layer = 1, .frame = {500, 400, 300, 300}});
         }},
        // An alert of this program's that stays above everything, as the terminal question does.
        {"this program's own window stays on top there",
         [](InjectorTest& t) {
             t.windows.add({.id = 9, .pid = ::getpid(), .layer = 1, .frame = {500, 400, 300, 300}});
         }},
        {"the point is not a number", [](InjectorTest&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        InjectorTest& t = *this;
        posted();
        c.arrange(t);
        bool done = false;
        float x = std::string(c.why) == "the point is not a number" ? std::nanf("") : 0.5F;
        tap({x, 0.5F}, [&] { done = true; });
        advance(1s);
        EXPECT_TRUE(posted().empty());
        EXPECT_FALSE(done);
        // Back to a desktop that takes the click.
        poster.allowed = true;
        lock.locked = false;
        windows.close(9);
        if (!windows.find(windowID))
            windows.add({.id = windowID, .pid = appPid, .frame = {100, 100, 1000, 800}});
    }
    // A cover that lets every click through, of this program's too, holds nothing back.
    windows.add({.id = 9, .pid = ::getpid(), .layer = 1, .frame = {0, 0, 1920, 1080}, .takesInput = false});
    posted();
    tap({0.5F, 0.5F}, [] {});
    advance(1s);
    EXPECT_FALSE(posted().empty()) << "a cover held the click back";
}

TEST_F(InjectorTest, ClickWaitsForThePersonsMouseAtMostAMoment) {
    tap({0.5F, 0.5F});  // Starts the watch of the person's mouse.
    posted();
    // The person keeps moving: every check sees it, and the click goes after fifteen pauses anyway.
    watch.personMoves();
    duringSleep = [this] { watch.personMoves(); };
    Duration before = slept;
    tap({0.5F, 0.5F});
    EXPECT_EQ(slept - before,
              InputInjector::courtesyChecks * InputInjector::courtesyPause + InputInjector::focusPause);
    EXPECT_EQ(poster.linesStarting("press").size(), 2U);
}

TEST_F(InjectorTest, TapInATextFieldIsReported) {
    // The caret's line reaches across the window and 24 points above and below the caret.
    focusTextArea({300, 300, 2, 18}, {150, 150, 800, 400});
    struct Case {
        NormalizedPoint at;
        bool inField;
    };
    // The window spans 100..1100 by 100..900.
    const Case cases[] = {{{0.0F, 0.3F}, true},     // (100, 340): 22 points below the caret's line.
                          {{0.0F, 0.31F}, false},   // (100, 348): 30 below, outside the field.
                          {{0.1F, 0.31F}, true},    // (200, 348): inside the field.
                          {{0.95F, 0.7F}, false}};  // (1050, 660): beyond the field's margin.
    for (const auto& c : cases) {
        bool reported = false;
        tap(c.at, [&] { reported = true; });
        advance(InputInjector::textFieldCheckDelay);
        EXPECT_EQ(reported, c.inField) << c.at.x << "," << c.at.y;
    }
    // A focused element that takes no text is no text field, wherever the tap is.
    accessibility.element(*focused).info.role = platform::AccessibleRole::button;
    accessibility.element(*focused).caret.reset();
    bool reported = false;
    tap({0.2F, 0.3F}, [&] { reported = true; });
    advance(1s);
    EXPECT_FALSE(reported);
}

TEST_F(InjectorTest, DragPressesInsideTheEdgesAndEndsItselfWhenTheDeviceFallsSilent) {
    drag(Scroll::Phase::began, {0, 1}, KeyModifiers::command);
    drag(Scroll::Phase::changed, {0.5F, 0.5F}, KeyModifiers::shift);  // Later modifiers do not count.
    EXPECT_EQ(posted(), (Strings{"move 102,898.4", "modifiers 1", "press left 102,898.4", "move 600,500"}));
    EXPECT_TRUE(poster.holds(platform::MouseButton::left));

    advance(InputInjector::dragTimeout - 1ms);
    EXPECT_TRUE(poster.holds(platform::MouseButton::left));
    advance(1ms);
    EXPECT_EQ(posted(), (Strings{"release left 600,500", "modifiers 0", "move 5,5"}));
}

TEST_F(InjectorTest, TheFirstDragIsReleasedBeforeTheNextOnePresses) {
    drag(Scroll::Phase::began, {0.5F, 0.5F});
    drag(Scroll::Phase::began, {0.25F, 0.25F});
    EXPECT_EQ(posted(), (Strings{"move 600,500", "press left 600,500", "release left 600,500", "move 5,5",
                                 "move 350,300", "press left 350,300"}));
    drag(Scroll::Phase::ended, {0.75F, 0.75F});
    EXPECT_EQ(posted(), (Strings{"release left 850,700", "move 5,5"}));
    EXPECT_FALSE(poster.holds(platform::MouseButton::left));
}

TEST_F(InjectorTest, ThePersonsMouseEndsADragAndIgnoresOneThatBeganWhileItMoved) {
    drag(Scroll::Phase::began, {0.5F, 0.5F});
    watch.personMoves();
    run();
    EXPECT_FALSE(poster.holds(platform::MouseButton::left));
    posted();

    watch.personMoves();
    drag(Scroll::Phase::began, {0.5F, 0.5F});
    drag(Scroll::Phase::changed, {0.6F, 0.6F});
    drag(Scroll::Phase::ended, {0.6F, 0.6F});
    EXPECT_TRUE(posted().empty());
}

TEST_F(InjectorTest, HoverSendsEachNewPointerShapeAndPutsTheCursorBack) {
    shapes.shape = platform::CursorShape{{1, 2, 3}, 16, 16, 1, 1};
    injector->hover(NormalizedPoint{0.5F, 0.5F}, stream);
    advance(200ms);
    ASSERT_EQ(cursors.size(), 1U);  // An unchanged shape is not sent again.
    // Same pixels, another hot spot: a new shape.
    shapes.shape->hotX = 8;
    advance(100ms);
    ASSERT_EQ(cursors.size(), 2U);
    EXPECT_EQ(cursors.back().as<msg::Cursor>()->hotX, 8);

    injector->hover(std::nullopt, stream);
    advance(1s);
    EXPECT_EQ(cursors.size(), 2U);
    EXPECT_EQ(poster.log.back(), "move 5,5");

    // The next hover sends the shape at once although it was sent before.
    injector->hover(NormalizedPoint{0.4F, 0.4F}, stream);
    advance(100ms);
    EXPECT_EQ(cursors.size(), 3U);
    // Thirty silent seconds end it.
    advance(InputInjector::hoverTimeout);
    EXPECT_EQ(poster.log.back(), "move 5,5");
}

TEST_F(InjectorTest, AClickDuringAHoverLeavesTheCursorForTheHoversEnd) {
    injector->hover(NormalizedPoint{0.5F, 0.5F}, stream);
    run();
    posted();
    tap({0.25F, 0.25F});
    advance(1s);
    EXPECT_EQ(posted(), (Strings{"press left 350,300", "release left 350,300"}));
    injector->hover(std::nullopt, stream);
    run();
    EXPECT_EQ(posted(), (Strings{"move 5,5"}));
}

TEST_F(InjectorTest, WhatAGoneDeviceLeftWaitingIsDropped) {
    // A device sent far more than the computer could act on, and left.
    injector->post([this] { injector->click({0.5F, 0.5F}, 0, 1, {}, stream, [] {}); });
    injector->scroll({Scroll::Phase::began, {0.5F, 0.5F}, 0, 0.1F}, stream);
    injector->hover(NormalizedPoint{0.2F, 0.2F}, stream);
    injector->toggleSidebar(stream);
    injector->keyboard(stream, [](Keyboard& keys) { keys.type(0, "late"); });
    injector->endVisit();
    run();
    advance(InputInjector::hoverTimeout);
    EXPECT_EQ(posted(), Strings{});

    // The next visit's keys go.
    injector->keyboard(stream, [](Keyboard& keys) { keys.type(0, "next"); });
    run();
    EXPECT_EQ(poster.linesStarting("type"), Strings{"type next"});

    // A long action stops where the device left, and takes no more time.
    injector->keyboard(stream, [](Keyboard& keys) { keys.type(Keyboard::maxDeletions, ""); });
    duringSleep = [this] {
        if (poster.linesStarting("key").size() == 2) injector->endVisit();
    };
    slept = {};
    run();
    EXPECT_EQ(poster.linesStarting("key").size(), 2U);
    EXPECT_LT(slept, 1s);
}

TEST_F(InjectorTest, LettingGoReleasesWhatThePosterHolds) {
    drag(Scroll::Phase::began, {0.5F, 0.5F}, KeyModifiers::option);
    injector.reset();
    EXPECT_EQ(poster.releases, 1);
    EXPECT_FALSE(poster.holds(platform::MouseButton::left));
    EXPECT_TRUE(poster.heldModifiers().isEmpty());
}

}  // namespace
}  // namespace mirl
