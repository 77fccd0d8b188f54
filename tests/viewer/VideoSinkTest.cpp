// The sink's rules over a fake decoder, with the network, decode and main queues run by hand.
#include <gtest/gtest.h>

#include "MirlbeamHost/viewer/VideoSink.h"
#include "tests/fakes/FakeVideoDecoder.h"
#include "tests/fakes/ManualQueue.h"

namespace mirl {
namespace {

using test::fakeFrame;
using test::tagOf;

const Bytes& sps = test::fakeSps;
const Bytes& pps = test::fakePps;

// Nothing is decoded or shown until a test runs the queues, so each test decides how far a frame
// has got when the next call comes. A frame carries a tag, by which the fake decoder's records and
// the picture on screen can be recognised.
class VideoSinkTest : public ::testing::Test {
  protected:
    VideoSinkTest() {
        sink.layOut = [this](Size s) { layOuts.push_back(s); };
        sink.onPicture = [this] { ++pictures; };
    }

    void configure(int width = 64, int height = 48) { sink.configure({width, height, sps, pps}); }
    // Returns what the sink answers: true when it asks for a key frame. False does not mean that
    // the frame was taken, since some frames are dropped silently.
    bool offer(std::uint8_t tag, bool key = false) { return sink.enqueue({0, key, fakeFrame(tag)}); }
    void run() { queues.run(); }
    std::optional<std::uint8_t> shownTag() {
        auto picture = sink.snapshot();
        if (!picture) return std::nullopt;
        return tagOf(*picture);
    }
    test::FakeDecoding& decoding() { return *decoders.state; }

    // Members are made in this order: the queues need the clock, and the sink needs the queues and
    // the decoders.
    test::ManualClock clock;
    test::ManualQueue main{clock}, decode{clock};
    test::ManualQueues queues{clock, {&main, &decode}};
    test::FakeVideoDecoders decoders;
    VideoSink sink{main, decoders, decode};
    std::vector<Size> layOuts;
    int pictures = 0;
};

TEST_F(VideoSinkTest, AsksForAKeyFrameUntilAUsableConfigurationCame) {
    EXPECT_TRUE(offer(1, true));
    // This parameter set is cut short. The sink turns it down itself, so the decoder is never
    // configured and the next frame still asks for a key frame.
    sink.configure({64, 48, {0x67, 0xDE, 0xAD}, pps});
    EXPECT_TRUE(offer(2, true));
    run();
    EXPECT_TRUE(decoding().configured.empty());
    EXPECT_TRUE(decoding().decoded.empty());
    EXPECT_EQ(sink.snapshot(), std::nullopt);
    EXPECT_EQ(sink.videoSize(), Size{});
}

TEST_F(VideoSinkTest, DropsFramesUntilAKeyFrameAfterEveryConfiguration) {
    configure();
    // Dropped because it is not a key frame, yet without asking for one.
    EXPECT_FALSE(offer(1));
    EXPECT_FALSE(offer(2, true));
    EXPECT_FALSE(offer(3));
    run();
    EXPECT_EQ(decoding().decoded, (std::vector<std::uint8_t>{2, 3}));
    EXPECT_EQ(shownTag(), 3);
    EXPECT_EQ(sink.videoSize(), (Size{64, 48}));
    EXPECT_EQ(layOuts, (std::vector<Size>{{64, 48}}));

    // The same size again still waits for a key frame, and brings no new layout and no fade.
    configure();
    EXPECT_FALSE(offer(4));
    EXPECT_FALSE(offer(5, true));
    run();
    EXPECT_EQ(decoding().decoded, (std::vector<std::uint8_t>{2, 3, 5}));
    EXPECT_EQ(decoding().configured.size(), 2U);
    EXPECT_EQ(layOuts.size(), 1U);
    EXPECT_FALSE(sink.fading());
}

TEST_F(VideoSinkTest, AfterADecoderFailureFlushesAsksOnceAndWaitsForAKeyFrame) {
    configure();
    decoding().failingTag = 2;
    offer(1, true);
    offer(2);
    run();
    EXPECT_EQ(shownTag(), 1);
    // The decoder fails while the decode queue runs, but enqueue is the only way to tell the
    // caller, so the answer comes with the next frame offered.
    EXPECT_TRUE(offer(3));  // the failure is seen now
    EXPECT_FALSE(offer(4));
    run();
    EXPECT_EQ(decoding().flushes, 1);
    EXPECT_FALSE(offer(5, true));
    EXPECT_FALSE(offer(6));
    run();
    // Frame 2 is listed because the decoder got it and failed on it. Frames 3 and 4 were dropped
    // before they reached the decoder.
    EXPECT_EQ(decoding().decoded, (std::vector<std::uint8_t>{1, 2, 5, 6}));
    EXPECT_EQ(shownTag(), 6);
}

TEST_F(VideoSinkTest, ADecoderThatRefusesTheParameterSetsCountsAsAFailure) {
    decoding().configureSucceeds = false;
    configure();
    offer(1, true);
    run();
    EXPECT_TRUE(decoding().decoded.empty());
    // The refusal happens on the decode queue, after configure() has returned, so it too shows
    // only at the next offer.
    EXPECT_TRUE(offer(2));
}

TEST_F(VideoSinkTest, DropsMalformedFramesWithoutAsking) {
    configure();
    // In turn: no data, a length of 9 with one byte behind it, a unit of length 0, and a unit of
    // length 1 followed by a stray byte.
    for (const Bytes& bad : {Bytes{}, Bytes{0, 0, 0, 9, 0x65}, Bytes{0, 0, 0, 0}, Bytes{0, 0, 0, 1, 0x65, 0}})
        EXPECT_FALSE(sink.enqueue({0, true, bad}));
    run();
    EXPECT_TRUE(decoding().decoded.empty());
}

TEST_F(VideoSinkTest, RecoveryFiresOnceAfterAFrameWasTaken) {
    int recovered = 0;
    sink.setOnRecovery([&] { ++recovered; });
    offer(1, true);  // no configuration: not taken
    configure();
    offer(2);  // not a key frame: not taken
    EXPECT_EQ(recovered, 0);
    // The first frame taken fires the callback. Frame 4 is taken too but must not fire it again.
    offer(3, true);
    offer(4);
    EXPECT_EQ(recovered, 1);
}

TEST_F(VideoSinkTest, HandsTheMainQueueOnlyTheNewestOfABacklog) {
    configure();
    offer(1, true);
    for (std::uint8_t tag = 2; tag <= 6; ++tag) offer(tag);
    decode.runReady();  // the main queue is busy meanwhile
    EXPECT_EQ(decoding().decoded.size(), 6U);
    // Six frames were decoded, but only one piece of work waits on the main queue, and it shows
    // the newest picture, 6.
    EXPECT_EQ(main.pending(), 1U);
    main.runReady();
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(shownTag(), 6);
}

TEST_F(VideoSinkTest, AFloodBeyondTheDecoderIsDroppedAndAsksForAKeyFrame) {
    configure();
    offer(0, true);
    // Frame 0 and these fill the backlog to exactly maxWaitingFrames, since the decode queue has
    // not run yet. The next frame, 200, is the first beyond the limit.
    for (std::size_t i = 1; i < VideoSink::maxWaitingFrames; ++i) EXPECT_FALSE(offer(std::uint8_t(i)));
    EXPECT_TRUE(offer(200));
    EXPECT_FALSE(offer(201));
    EXPECT_FALSE(offer(202, true));
    run();
    // The whole waiting backlog was given up with the overflow, so the decoder sees just the key
    // frame that came after it.
    EXPECT_EQ(decoding().decoded, (std::vector<std::uint8_t>{202}));
    EXPECT_EQ(decoding().flushes, 1);
}

TEST_F(VideoSinkTest, ANewSizeKeepsTheOldPictureUntilItsFirstPictureThenFadesTheOldOneOut) {
    configure();
    offer(1, true);
    run();
    decoding().width = 80;
    decoding().height = 60;
    // The decoder takes frames but gives out no pictures, which holds the sink between the new
    // configuration and its first picture.
    decoding().holdPictures = true;
    configure(80, 60);
    offer(2, true);
    run();
    EXPECT_EQ(shownTag(), 1);
    EXPECT_EQ(sink.videoSize(), (Size{64, 48}));

    decoding().holdPictures = false;
    offer(3);
    run();
    EXPECT_EQ(shownTag(), 3);
    EXPECT_EQ(layOuts, (std::vector<Size>{{64, 48}, {80, 60}}));
    auto fade = sink.fading();
    ASSERT_TRUE(fade);
    EXPECT_EQ(tagOf(fade->picture), 1);
    EXPECT_DOUBLE_EQ(fade->opacity, 1);
    // The opacity falls evenly with time, from 1 at the start to 0.5 after half the duration.
    queues.advance(VideoSink::fadeDuration / 2);
    EXPECT_NEAR(sink.fading()->opacity, 0.5, 1e-9);
    int before = pictures;
    queues.advance(VideoSink::fadeDuration / 2);
    EXPECT_FALSE(sink.fading());
    EXPECT_EQ(pictures, before + 1);  // so that the view draws the end of the fade
}

TEST_F(VideoSinkTest, ResetBlanksAndForgetsWhatIsStillOnItsWay) {
    configure();
    offer(1, true);
    run();
    offer(2);
    decode.runReady();  // decoded, not yet shown
    offer(3);           // not yet decoded
    // At this point picture 2 waits on the main queue and frame 3 on the decode queue. Neither may
    // show up after the reset, and frame 3 must not even be decoded.
    sink.reset();
    run();
    EXPECT_EQ(sink.snapshot(), std::nullopt);
    EXPECT_EQ(sink.videoSize(), Size{});
    EXPECT_EQ(layOuts.back(), Size{});
    EXPECT_EQ(decoding().decoded, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_TRUE(offer(4, true));  // no configuration since

    // The next stream of the same size lays out anew and fades nothing in over a blank.
    configure();
    offer(5, true);
    run();
    EXPECT_EQ(shownTag(), 5);
    EXPECT_EQ(layOuts.back(), (Size{64, 48}));
    EXPECT_FALSE(sink.fading());
}

TEST_F(VideoSinkTest, ResetDuringAFadeEndsIt) {
    configure();
    offer(1, true);
    run();
    decoding().width = 32;
    // Only the width changes, from 64 to 32, and that is enough to count as a new size and start a
    // fade.
    configure(32, 48);
    offer(2, true);
    run();
    ASSERT_TRUE(sink.fading());
    sink.reset();
    EXPECT_FALSE(sink.fading());
    // Runs past the time when the fade would have ended, to see that nothing left over from it
    // brings a picture back.
    queues.advance(VideoSink::fadeDuration);
    EXPECT_EQ(sink.snapshot(), std::nullopt);
}

TEST_F(VideoSinkTest, NothingArrivesAfterTheSinkIsGone) {
    auto own = std::make_unique<VideoSink>(main, decoders, decode);
    int shown = 0;
    own->onPicture = [&] { ++shown; };
    own->configure({64, 48, sps, pps});
    own->enqueue({0, true, fakeFrame(1)});
    decode.runReady();
    // The decoded picture is still waiting on the main queue when the sink goes. Running that
    // queue afterwards must neither touch the sink nor call its callback.
    own.reset();
    main.runReady();
    EXPECT_EQ(shown, 0);
}

}  // namespace
}  // namespace mirl
