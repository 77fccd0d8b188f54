// The invisible display: waiting for it to come online, placing it once per user, and removing it.

#include <gtest/gtest.h>

#include "MirlbeamHost/picture/RetinaDisplay.h"
#include "tests/fakes/FakeDisplays.h"
#include "tests/fakes/FakePlatform.h"

namespace mirl::test {
namespace {

class RetinaDisplayTest : public testing::Test {
  protected:
    FakeDisplays displays;
    FakeDefaults defaults;
    Duration slept{};
    RetinaDisplay retina{displays, defaults, [this](Duration d) { slept += d; }};
};

TEST_F(RetinaDisplayTest, ComesOnlineAndIsPlacedOnceAtTheMainScreensCorner) {
    EXPECT_EQ(displays.leftoversRemoved, std::vector<std::string>{"Mirlbeam"});
    displays.onlineAfterLooks = 5;
    ASSERT_TRUE(retina.create());
    EXPECT_EQ(displays.added.at(0).vendor, RetinaDisplay::vendor);
    EXPECT_EQ(displays.added.at(0).width, 2440);
    EXPECT_EQ(*retina.bounds(), (Rect{1920, 1080, 2440, 2440}));
    EXPECT_EQ(slept, 4 * RetinaDisplay::onlineLookInterval + RetinaDisplay::placementPause);
    ASSERT_EQ(displays.origins.size(), 1U);
    EXPECT_EQ(displays.origins[0].second, (Point{1920, 1080}));
    EXPECT_TRUE(defaults.boolean(RetinaDisplay::placedKey));

    retina.remove();
    EXPECT_FALSE(retina.bounds().has_value());
    EXPECT_EQ(displays.removed, 1);
    retina.remove();
    EXPECT_EQ(displays.removed, 1);

    ASSERT_TRUE(retina.create());
    EXPECT_EQ(displays.origins.size(), 1U) << "placed only the first time";
}

TEST_F(RetinaDisplayTest, GoesBackWhereItStoodWhileThatTouchesTheMainScreen) {
    constexpr platform::DisplayID second = 2;
    struct Case {
        const char* what;
        Point movedTo;
        std::optional<Rect> secondScreen;
        Point expected;
    };
    const Point corner{1920, 1080};
    for (const auto& c : {
             Case{"below the main screen", {0, 1080}, std::nullopt, {0, 1080}},
             Case{"beside it, at the top", {1920, 0}, std::nullopt, {1920, 0}},
             Case{"off by a gap", {1930, 0}, std::nullopt, corner},
             Case{"over another screen", {1920, 0}, Rect{1920, 0, 1280, 1024}, corner},
         }) {
        SCOPED_TRACE(c.what);
        displays.screens.erase(second);
        if (c.secondScreen) displays.screens[second] = {*c.secondScreen};
        ASSERT_TRUE(retina.create());
        // The person moves it in the desktop's arrangement; the next screen stands there too.
        displays.screens[displays.virtualID].bounds.x = c.movedTo.x;
        displays.screens[displays.virtualID].bounds.y = c.movedTo.y;
        retina.remove();
        ASSERT_TRUE(retina.create());
        EXPECT_EQ(retina.bounds()->origin(), c.expected);
        retina.remove();
    }
}

TEST_F(RetinaDisplayTest, GivesUpAfterFortyLooks) {
    displays.onlineAfterLooks = -1;
    EXPECT_FALSE(retina.create());
    EXPECT_EQ(displays.looks, RetinaDisplay::onlineLooks);
    EXPECT_EQ(slept, 2s);
    EXPECT_FALSE(retina.displayID().has_value());
    EXPECT_FALSE(displays.isVirtualPresent());
    EXPECT_FALSE(defaults.boolean(RetinaDisplay::placedKey));
}

TEST_F(RetinaDisplayTest, ActiveWithEmptyBoundsCountsAsAbsent) {
    displays.emptyVirtualBounds = true;
    EXPECT_FALSE(retina.create());
    EXPECT_FALSE(retina.bounds().has_value());
}

TEST_F(RetinaDisplayTest, FailsAtOnceWhenNoScreenCanBeAdded) {
    displays.canAdd = false;
    EXPECT_FALSE(retina.create());
    EXPECT_TRUE(displays.added.empty());
    displays.canAdd = true;
    displays.addSucceeds = false;
    EXPECT_FALSE(retina.create());
    EXPECT_EQ(slept, Duration::zero());
}

TEST_F(RetinaDisplayTest, AFailedPlacementIsNotTriedAgain) {
    displays.refuseOrigin = true;
    ASSERT_TRUE(retina.create());
    EXPECT_TRUE(defaults.boolean(RetinaDisplay::placedKey));
    retina.remove();
    displays.refuseOrigin = false;
    ASSERT_TRUE(retina.create());
    EXPECT_EQ(displays.origins.size(), 1U);
}

}  // namespace
}  // namespace mirl::test
