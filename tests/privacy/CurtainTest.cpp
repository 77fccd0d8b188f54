// The curtain over scripted covers, grab, lock and owner check, on manual queues: what is covered and
// shown, the settings that refuse it or leave the person's input alone, and the way back.

#include <gtest/gtest.h>

#include "MirlbeamHost/picture/RetinaDisplay.h"
#include "MirlbeamHost/privacy/Curtain.h"
#include "tests/fakes/FakeDisplays.h"
#include "tests/fakes/FakeInput.h"
#include "tests/fakes/FakeInputGrab.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakeScreenCovers.h"
#include "tests/fakes/ManualQueue.h"

namespace mirl {
namespace {

using platform::InputGrab;
using enum platform::LocalInput;

class CurtainTest : public ::testing::Test {
  protected:
    CurtainTest() {
        // These join screen 1, which the fake brings along. Screen 3 carries
        // RetinaDisplay::vendor, the mark of the invisible screen that must stay uncovered.
        displays.screens[2] = {Rect{1920, 0, 1280, 1024}};
        displays.screens[3] = {Rect{3200, 0, 800, 600}, RetinaDisplay::vendor};
        curtain.onTakenBack = [this] { ++takenBack; };
        curtain.onOwnerBack = [this] { ++ownerBack; };
    }

    // Plays one input event and then runs both queues, so the block and the curtain have dealt
    // with it before the test looks.
    void person(platform::LocalInput what) {
        grab.person(what);
        program.run();
    }
    /// The person holds Esc until the computer is taken back.
    void holdEscape() {
        person(escapeDown);
        // The hold is checked at intervals, so its end can be noticed up to one interval late; the
        // extra interval covers that. Esc stays down afterwards, and a test that wants a second
        // hold has to release it first.
        program.advance(InputBlock::holdToTakeBack + InputBlock::holdCheckInterval);
    }

    test::ManualClock clock;
    test::ManualQueue main{clock};
    test::ManualQueue blockQueue{clock};
    test::ManualQueues program{clock, {&main, &blockQueue}};
    test::FakeScreenCovers covers;
    test::FakeDisplays displays;
    test::FakeInputGrab grab;
    test::FakeScreenLock screenLock;
    test::FakeDefaults defaults;
    // Works on blockQueue while the curtain works on main, as two separate queues; program drives
    // them together on one clock.
    InputBlock input{blockQueue, grab, screenLock};
    // Keeps the answer callbacks instead of calling them, so each test decides when the owner
    // check ends and how. Its size tells how often the owner was asked.
    std::vector<std::function<void(Curtain::OwnerCheck)>> ownerAsked;
    // Declared after everything it refers to, so it is built last of these and destroyed before
    // them.
    Curtain curtain{{main, covers, displays, input, screenLock, defaults,
                     [this](const std::string& reason, std::function<void(Curtain::OwnerCheck)> done) {
                         EXPECT_EQ(reason, Curtain::ownerReason);
                         ownerAsked.push_back(std::move(done));
                     }}};
    int takenBack = 0;
    int ownerBack = 0;
};

TEST_F(CurtainTest, CoversEveryRealScreenHidesThePointerAndSwallowsInputUntilLowered) {
    EXPECT_TRUE(curtain.raise("Anna's iPad"));
    EXPECT_EQ(covers.covered, (std::vector<platform::DisplayID>{1, 2})) << "never the invisible screen";
    EXPECT_EQ(covers.pictures.size(), 2u);
    EXPECT_TRUE(covers.pointerHidden);
    EXPECT_EQ(grab.running, InputGrab::Mode::block);
    EXPECT_TRUE(curtain.look().isBlocking());
    EXPECT_EQ(curtain.look().heading(), "In use from Anna's iPad");

    // A second raise only renames; a hold shows on the covers.
    EXPECT_TRUE(curtain.raise("Ben's Phone"));
    EXPECT_EQ(covers.covers, 1);
    EXPECT_EQ(grab.starts, 1);
    EXPECT_EQ(curtain.look().device(), "Ben's Phone");
    person(escapeDown);
    EXPECT_TRUE(curtain.look().isHolding());
    EXPECT_GT(covers.repaints, 0);

    // A screen that comes is covered too.
    displays.screens[4] = {Rect{0, 1080, 1920, 1080}};
    covers.screensChanged();
    EXPECT_EQ(covers.covered, (std::vector<platform::DisplayID>{1, 2, 4}));

    curtain.lower();
    EXPECT_TRUE(covers.covered.empty());
    EXPECT_FALSE(covers.pointerHidden);
    EXPECT_FALSE(grab.running);
    // Esc was pressed but never released in this test, so lowering has to end the hold by itself.
    EXPECT_FALSE(curtain.look().isHolding());
    curtain.lower();  // down already: nothing
}

TEST_F(CurtainTest, ARefusalOrNothingToCoverLeavesItDownAndARefusalWhileUpTellsTheTruth) {
    // Replaces the whole map, which also drops the fake's own screen 1.
    displays.screens = {{3, {Rect{0, 0, 800, 600}, RetinaDisplay::vendor}}};
    EXPECT_FALSE(curtain.raise("Phone")) << "only the invisible screen";
    EXPECT_FALSE(curtain.isUp());

    displays.screens[1] = {Rect{0, 0, 1920, 1080}};
    EXPECT_TRUE(curtain.raise("Phone"));
    defaults.setBoolean("refusesPrivacy", true);
    EXPECT_TRUE(curtain.raise("Phone")) << "a curtain that is up stays up and is said to be";
    EXPECT_TRUE(curtain.isUp());
    curtain.lower();
    // The refusal counts again once the curtain is down: it is looked at when a curtain would
    // rise, not while one is up.
    EXPECT_FALSE(curtain.raise("Phone"));
    EXPECT_TRUE(covers.covered.empty());
}

TEST_F(CurtainTest, LeavingTheInputAloneStillWatchesForTheWayBack) {
    defaults.setBoolean("privacyLeavesInput", true);
    EXPECT_TRUE(curtain.raise("Phone"));
    EXPECT_TRUE(covers.pointerHidden);
    // Watching lets the person's input through but still sees Esc, which the hold at the end of
    // this test relies on.
    EXPECT_EQ(grab.running, InputGrab::Mode::watch);
    EXPECT_FALSE(curtain.look().isBlocking());
    EXPECT_EQ(curtain.look().message(), CurtainLook::openText);

    // A second raise does not claim a block that is not there.
    defaults.setBoolean("privacyLeavesInput", false);
    curtain.raise("Phone");
    // The mode was settled by the first raise. The grab is still just watching, so the look must
    // not say otherwise although the setting has changed.
    EXPECT_FALSE(curtain.look().isBlocking());

    holdEscape();
    EXPECT_EQ(takenBack, 1);
}

TEST_F(CurtainTest, ATakeBackComesDownHalfASecondAfterTheScreenLocked) {
    curtain.raise("Phone");
    holdEscape();
    EXPECT_EQ(takenBack, 1);
    EXPECT_EQ(screenLock.lockRequests, 1);
    EXPECT_TRUE(curtain.look().isEnding());
    EXPECT_EQ(curtain.look().message(), CurtainLook::endingText);

    // Shorter than the full round of looks at the lock, or the owner would be asked; ownerAsked is
    // still empty at the end.
    program.advance(1s);
    EXPECT_TRUE(curtain.isUp()) << "not locked yet";
    screenLock.locked = true;
    // One interval is enough for the next look to find the screen locked. That starts the wait of
    // lowerAfterLock, so the curtain is still up here and comes down after the next advance.
    program.advance(Curtain::lockLookInterval);
    EXPECT_TRUE(curtain.isUp());
    program.advance(Curtain::lowerAfterLock);
    EXPECT_FALSE(curtain.isUp());
    EXPECT_FALSE(curtain.look().isEnding());
    EXPECT_TRUE(ownerAsked.empty());
    EXPECT_EQ(ownerBack, 0) << "the unlock tells of the person's return";
}

TEST_F(CurtainTest, ADevicesWishToLowerWaitsOutATakeBackUntilTheLockOrTheOwner) {
    curtain.raise("Phone");
    curtain.lowerForDevice();
    EXPECT_FALSE(curtain.isUp()) << "the device's wish is the device's to make";

    curtain.raise("Phone");
    holdEscape();
    ASSERT_TRUE(curtain.look().isEnding());
    // A wish that was on its way as the person took the computer back: nothing is locked yet.
    curtain.lowerForDevice();
    // Before a take-back the same call lowered the curtain at once. During one it must not,
    // because the lock has been requested but has not happened.
    EXPECT_TRUE(curtain.isUp()) << "a device uncovered an unlocked session";
    EXPECT_FALSE(covers.covered.empty());
    screenLock.locked = true;
    // Time for both steps in one go: the look that finds the lock, then the pause before lowering.
    program.advance(Curtain::lockLookInterval + Curtain::lowerAfterLock);
    EXPECT_FALSE(curtain.isUp());
}

TEST_F(CurtainTest, WithoutALockOnlyTheOwnersPasswordBringsItDown) {
    curtain.raise("Phone");
    holdEscape();
    // Lets every look find the screen unlocked, with one interval to spare. Then the curtain gives
    // up on the lock and asks the owner instead.
    program.advance(Curtain::lockLookInterval * (Curtain::lockLooks + 1));
    ASSERT_EQ(ownerAsked.size(), 1u);
    EXPECT_TRUE(covers.steppedDown) << "the prompt shows above the covers";
    EXPECT_FALSE(covers.pointerHidden);

    // A failed check, or one the system cannot make: still covered, no longer swallowing input, and
    // the way back works again.
    int takeBacks = 1;
    // Each round answers the request left by the round before, then takes the computer back again
    // so that a new request is waiting for the next one.
    for (auto unproved : {Curtain::OwnerCheck::cancelled, Curtain::OwnerCheck::unavailable}) {
        ASSERT_EQ(ownerAsked.size(), 1u);
        // Empties the list before the answer runs. A request made during the answer would land in
        // the fresh list, and the callback lives in the temporary until it returns.
        std::exchange(ownerAsked, {}).front()(unproved);
        EXPECT_TRUE(curtain.isUp());
        EXPECT_FALSE(covers.steppedDown);
        EXPECT_FALSE(curtain.look().isBlocking());
        EXPECT_FALSE(curtain.look().isEnding());
        EXPECT_FALSE(curtain.look().isHolding()) << "the hold ended with the take-back";
        EXPECT_EQ(curtain.look().message(), CurtainLook::openText);
        EXPECT_EQ(grab.running, InputGrab::Mode::watch);

        // Esc is still down from the last hold; without the release the next press would not be a
        // new one.
        person(escapeUp);
        holdEscape();
        // The first take-back was counted before the loop, so this expects 2 and then 3.
        EXPECT_EQ(takenBack, ++takeBacks);
        program.advance(Curtain::lockLookInterval * (Curtain::lockLooks + 1));
    }
    ASSERT_EQ(ownerAsked.size(), 1u);
    EXPECT_EQ(ownerBack, 0) << "an unproved check let the person back in";
    std::exchange(ownerAsked, {}).front()(Curtain::OwnerCheck::passed);
    EXPECT_FALSE(curtain.isUp());
    EXPECT_TRUE(covers.covered.empty());
    EXPECT_EQ(ownerBack, 1);
}

TEST_F(CurtainTest, ACurtainLoweredDuringATakeBackRisesAgainWithoutIt) {
    curtain.raise("Phone");
    holdEscape();
    ASSERT_TRUE(curtain.look().isEnding());
    curtain.lower();
    // Long enough for a round of looks that was still going to reach the owner check, so an empty
    // list shows that lowering ended it.
    program.advance(Curtain::lockLookInterval * (Curtain::lockLooks + 1));
    EXPECT_TRUE(ownerAsked.empty()) << "the owner was asked for a curtain that is down";

    curtain.raise("Phone");
    EXPECT_FALSE(curtain.look().isEnding());
    EXPECT_NE(curtain.look().message(), CurtainLook::endingText);
}

TEST_F(CurtainTest, AnAccountWithoutAPasswordIsUncoveredAndATakeBackAfterLoweringDoesNothing) {
    curtain.raise("Phone");
    holdEscape();
    program.advance(Curtain::lockLookInterval * (Curtain::lockLooks + 1));
    ASSERT_EQ(ownerAsked.size(), 1u);
    // Called without being taken out of the list, because the same callback is used again below as
    // the late answer.
    ownerAsked.front()(Curtain::OwnerCheck::noPassword);
    EXPECT_FALSE(curtain.isUp());

    curtain.raise("Phone");
    curtain.lower();
    ownerAsked.front()(Curtain::OwnerCheck::passed);  // a late answer for an earlier raise
    EXPECT_FALSE(curtain.isUp());
    // Neither the second raise nor the late answer counted as another take-back.
    EXPECT_EQ(takenBack, 1);
}

}  // namespace
}  // namespace mirl
