// The input block over a scripted grab and a manual clock: holds that take the computer back and
// holds that do not, the chord, once per start, and what starting gives.

#include <gtest/gtest.h>

#include <vector>

#include "MirlbeamHost/privacy/InputBlock.h"
#include "tests/fakes/FakeInput.h"
#include "tests/fakes/FakeInputGrab.h"
#include "tests/fakes/ManualQueue.h"

namespace mirl {
namespace {

using platform::InputGrab;
using enum platform::LocalInput;
using test::FakeInputGrab;

// Drives the input block through a scripted grab, a manual clock and a fake screen lock, so that
// holds of several seconds pass at once. Each case starts the block, feeds it a person's input and
// moves the clock with the queue; the block answers through two callbacks, which the fixture
// records in holds and takeBacks. The take-back callback also checks the order of events: by then
// the grab only watches, the lock was asked for exactly once and localInputBlocked is clear. A
// case with several take-backs must therefore reset lockRequests before the next one.
struct BlockTest : testing::Test {
    test::ManualQueue queue;
    FakeInputGrab grab;
    test::FakeScreenLock screenLock;
    // Declared after the three fakes it is built from, so they exist before it and are destroyed
    // after it.
    InputBlock block{queue, grab, screenLock};
    std::vector<bool> holds;
    int takeBacks = 0;

    BlockTest() {
        block.onHold = [this](bool held) { holds.push_back(held); };
        block.onTakenBack = [this] {
            EXPECT_EQ(grab.running, InputGrab::Mode::watch) << "the input was not given back first";
            EXPECT_EQ(screenLock.lockRequests, 1) << "the screen was not locked first";
            EXPECT_FALSE(localInputBlocked);
            ++takeBacks;
        };
    }
    // The grab's report reaches the block through the queue, so the queue must run before the
    // result can be checked. Calling grab.person() alone leaves the report pending.
    void person(platform::LocalInput input) {
        grab.person(input);
        queue.runReady();
    }
};

TEST_F(BlockTest, StartingBlocksAndStoppingEnds) {
    EXPECT_TRUE(block.start(true));
    EXPECT_EQ(grab.running, InputGrab::Mode::block);
    EXPECT_TRUE(localInputBlocked);
    block.stop();
    EXPECT_FALSE(grab.running);
    EXPECT_FALSE(localInputBlocked);
}

TEST_F(BlockTest, OnlyAFullHoldOfEscOrTheLeftButtonTakesBackAndOnlyOnce) {
    struct Case {
        platform::LocalInput down, up;
        Duration held;
        int takeBacks;
    };
    // The limit is three seconds and counts as reached at exactly 3 s: 2900 ms gives nothing, and
    // 10 s still gives a single take-back.
    for (auto [down, up, held, expected] :
         {Case{escapeDown, escapeUp, 2900ms, 0}, Case{leftButtonDown, leftButtonUp, 2900ms, 0},
          Case{escapeDown, escapeUp, 3s, 1}, Case{leftButtonDown, leftButtonUp, 10s, 1}}) {
        SCOPED_TRACE(testing::Message() << int(down) << " held " << Seconds(held).count() << " s");
        holds.clear();
        takeBacks = 0;
        screenLock.lockRequests = 0;
        ASSERT_TRUE(block.start(true));
        person(down);
        person(down);  // The key's repeat.
        queue.advance(held);
        // Where the hold already ended in a take-back, this release must not add a second false to
        // holds.
        person(up);
        EXPECT_EQ(takeBacks, expected);
        EXPECT_EQ(holds, (std::vector{true, false}))
            << "a hold is reported as it starts and as it ends, by its release or by the take-back";
        EXPECT_EQ(grab.running, expected ? InputGrab::Mode::watch : InputGrab::Mode::block);
        EXPECT_EQ(bool(localInputBlocked), !expected);
    }
    // Once taken back, nothing counts until the next start.
    person(escapeDown);
    // Longer than the limit. Both counters still stand at 1 from the last case, so an unchanged 1
    // means that neither this hold nor the chord did anything.
    queue.advance(5s);
    person(takeBackChord);
    EXPECT_EQ(takeBacks, 1);
    EXPECT_EQ(screenLock.lockRequests, 1);
}

TEST_F(BlockTest, TheChordTakesBackAtOnceAndAStartGivesOneMore) {
    ASSERT_TRUE(block.start(true));
    person(takeBackChord);
    EXPECT_EQ(takeBacks, 1);
    person(takeBackChord);
    EXPECT_EQ(takeBacks, 1);

    screenLock.lockRequests = 0;
    ASSERT_TRUE(block.start(true));
    person(takeBackChord);
    EXPECT_EQ(takeBacks, 2);
}

TEST_F(BlockTest, AnUnlockableScreenStillGivesTheTakeBack) {
    // The lock is still asked for, as the callback's check of lockRequests requires; its failure
    // must not hold up the take-back.
    screenLock.locks = false;
    ASSERT_TRUE(block.start(true));
    person(takeBackChord);
    EXPECT_EQ(takeBacks, 1) << "the curtain then asks for the owner's password";
}

TEST_F(BlockTest, WatchingAloneBlocksNothingButStillHasTheWayBack) {
    struct Case {
        bool blocking;
        FakeInputGrab::Can can;
        std::optional<InputGrab::Mode> runs;
    };
    for (auto [blocking, can, runs] : {Case{false, FakeInputGrab::Can::everything, InputGrab::Mode::watch},
                                       Case{true, FakeInputGrab::Can::onlyWatch, InputGrab::Mode::watch}}) {
        SCOPED_TRACE(testing::Message() << "asked to block: " << blocking);
        grab.can = can;
        screenLock.lockRequests = 0;
        takeBacks = 0;
        // The result tells whether input is blocked, so it is false both when only watching was
        // asked for and when the grab can do no more than watch.
        EXPECT_FALSE(block.start(blocking));
        EXPECT_EQ(grab.running, runs);
        EXPECT_FALSE(localInputBlocked);
        person(leftButtonDown);
        queue.advance(3s);
        EXPECT_EQ(takeBacks, 1);
    }
    grab.can = FakeInputGrab::Can::nothing;
    EXPECT_FALSE(block.start(true));
    EXPECT_FALSE(localInputBlocked);
}

TEST_F(BlockTest, ARestartEndsTheHoldAndDropsWhatTheOldGrabStillReported) {
    ASSERT_TRUE(block.start(true));
    person(escapeDown);
    queue.advance(2s);
    // Reported just before the restart, handled after it.
    grab.person(escapeDown);
    ASSERT_TRUE(block.start(true));
    // The 2 s before the restart and these 1.5 s make 3.5 s, so a hold carried over would take
    // back here. The restart reports no end of the old hold either: holds keeps its one true.
    queue.advance(1500ms);
    EXPECT_EQ(takeBacks, 0);
    EXPECT_EQ(holds, std::vector{true}) << "the old run's report started a hold";
    person(escapeDown);
    queue.advance(3s);
    EXPECT_EQ(takeBacks, 1);
}

}  // namespace
}  // namespace mirl
