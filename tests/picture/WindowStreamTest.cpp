#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <thread>

#include "MirlbeamHost/picture/RetinaDisplay.h"
#include "MirlbeamHost/picture/WindowStream.h"
#include "kit/base/AsioQueue.h"
#include "tests/fakes/FakeCapture.h"
#include "tests/fakes/ManualQueue.h"
#include "tests/picture/Decoder.h"

namespace mirl {
namespace {

using platform::CapturedFrame;
using test::FakeCapturer;

/// What the capture reports for a frame that is the 1000 x 800 window alone.
const platform::FrameInfo windowAlone{Rect{0, 0, 1000, 800}, 1, 1};

/// The window server as the stream asks it: one window's frame, which the test moves or removes.
struct Windows final : platform::WindowServer {
    std::optional<Rect> frame = Rect{100, 100, 1000, 800};
    std::atomic<int> boundsAsked{0};

    double scale() const override { return 1; }
    std::vector<Rect> screens() override { return {{0, 0, 1920, 1080}}; }
    std::expected<std::vector<platform::WindowRecord>, std::string> windows() override { return {}; }
    std::vector<platform::RunningApp> runningApps() override { return {}; }
    std::vector<platform::OnScreenWindow> onScreen() override { return {}; }
    std::vector<platform::WindowID> windowsOf(std::int32_t) override { return {}; }
    bool givesShell(std::int32_t) override { return false; }
    bool exists(platform::WindowID) override { return frame.has_value(); }
    std::optional<Rect> bounds(platform::WindowID, std::optional<std::int32_t>) override {
        ++boundsAsked;
        return frame;
    }
    std::optional<std::string> title(platform::WindowID) override { return {}; }
    bool isOnScreen(platform::WindowID) override { return true; }
    bool isMinimised(platform::WindowID) override { return false; }
    bool isFullScreen(platform::WindowID) override { return false; }
    bool isMaximised(platform::WindowID) override { return false; }
    bool canResize(platform::WindowID) override { return true; }
    std::optional<std::vector<std::uint8_t>> iconPNG(std::int32_t, int) override { return {}; }
    void unminimise(platform::WindowID) override {}
    void activate(platform::WindowID) override {}
    void move(platform::WindowID, Point) override {}
    void resize(platform::WindowID, Size) override {}
    void unmaximise(platform::WindowID) override {}
    bool wasUnmaximised(platform::WindowID) override { return false; }
    void remaximise(platform::WindowID) override {}
};

/// A stream on manual queues of one clock: the capture queue and the out queue move only when the
/// test says so.
/// `startCapture` waits for the capture queue, which a manual queue runs at once.
struct Rig {
    Windows windows;
    FakeCapturer capturer;
    test::ManualClock clock;
    test::ManualQueue capture{clock};
    test::ManualQueue out{clock};
    test::ManualQueues queues{clock, {&capture, &out}};
    std::shared_ptr<WindowStream> stream;
    std::vector<VideoConfig> configs;
    std::vector<VideoFrame> frames;
    int ended = 0;

    explicit Rig(Rect frame = {100, 100, 1000, 800}) {
        windows.frame = frame;
        platform::WindowRecord record;
        record.id = 42;
        record.frame = frame;
        record.owner = platform::WindowOwner{"org.example.App", "App", 812};
        stream = WindowStream::make(record, out, {windows, capturer, capture});
        stream->onConfig = [this](VideoConfig c) { configs.push_back(std::move(c)); };
        stream->onFrame = [this](VideoFrame f) { frames.push_back(std::move(f)); };
        stream->onEnded = [this] { ++ended; };
    }

    TimePoint now() const { return capture.clock().now(); }
    /// Hands the capture a frame of its configured size and lets both queues run. `again`: the capture
    /// sends its last picture once more.
    void frame(std::uint8_t grey = 128, platform::FrameInfo info = {}, bool again = false) {
        const auto& settings = capturer.last()->settings.back();
        auto made = FakeCapturer::frame(settings.width, settings.height, now(), info, grey);
        made.again = again;
        capturer.deliver(std::move(made));
        run();
    }
    void run() { queues.run(); }
    void advance(Duration by) { queues.advance(by); }
};

TEST(WindowStream, SizesTheCaptureForTheWindowAndFollowsItsResizes) {
    Rig rig;
    ASSERT_TRUE(rig.stream->startCapture());
    auto started = rig.capturer.last();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->window, 42u);
    EXPECT_EQ(started->settings[0].width, 1160);  // The window and the margin for its menus.
    EXPECT_EQ(started->settings[0].height, 960);
    EXPECT_TRUE(started->settings[0].includeChildWindows);

    rig.windows.frame = Rect{100, 100, 700, 500};
    rig.advance(WindowStream::sizeCheckInterval);
    ASSERT_EQ(started->settings.size(), 2u);
    EXPECT_EQ(started->settings[1].width, 860);
    EXPECT_EQ(started->settings[1].height, 660);
}

TEST(WindowStream, EncodesTheWindowCutOutOfTheFrameAndMapsPoints) {
    Rig rig;
    ASSERT_TRUE(rig.stream->startCapture());
    // The capture drew the window at the top-left of its surface, which is the window alone here.
    rig.frame(200, windowAlone);
    ASSERT_EQ(rig.configs.size(), 1u);
    EXPECT_EQ(rig.configs[0].width, 1000);
    EXPECT_EQ(rig.configs[0].height, 800);
    ASSERT_EQ(rig.frames.size(), 1u);
    EXPECT_TRUE(rig.frames[0].isKeyframe);
    auto decoder = test::Decoder::open(rig.configs[0]);
    ASSERT_TRUE(decoder);
    auto picture = decoder->decode(rig.frames[0]);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1000);

    auto middle = rig.stream->screenPoint({0.5F, 0.5F});
    ASSERT_TRUE(middle);
    EXPECT_EQ(*middle, (Point{600, 500}));
    EXPECT_EQ(rig.stream->screenPoint({1.5F, -0.2F}), (Point{1100, 100}));  // Clamped to the corner.
    EXPECT_FALSE(rig.stream->screenPoint({std::numeric_limits<float>::quiet_NaN(), 0}));
    auto left = rig.stream->normalizedPoint({90, 500});
    ASSERT_TRUE(left);
    EXPECT_LT(left->x, 0);
}

TEST(WindowStream, KeepsFramesThatCannotBeCroppedForASecondThenCapturesTheWindowAlone) {
    Rig rig;
    ASSERT_TRUE(rig.stream->startCapture());
    // The surface is larger than the window and nothing of its process explains it.
    platform::FrameInfo puzzling{Rect{0, 0, 1100, 900}, 1, 1};
    rig.frame(128, puzzling);
    EXPECT_TRUE(rig.frames.empty());
    rig.advance(600ms);
    rig.frame(128, puzzling);
    EXPECT_TRUE(rig.frames.empty());
    rig.advance(500ms);
    rig.frame(128, puzzling);
    auto started = rig.capturer.last();
    ASSERT_EQ(started->settings.size(), 2u);
    EXPECT_FALSE(started->settings[1].includeChildWindows);
    EXPECT_EQ(started->settings[1].width, 1000);  // Without the margin; the picture keeps its size.
    EXPECT_TRUE(rig.frames.empty());              // The frame that decided it is dropped.
}

TEST(WindowStream, AFittingThatLastsGoesOutWholeAfterASecond) {
    Rig rig;
    rig.stream->beginReshape();  // Before the capture starts, as the server fits first.
    rig.run();
    ASSERT_TRUE(rig.stream->startCapture());
    rig.frame();
    rig.advance(900ms);
    EXPECT_TRUE(rig.frames.empty());
    // A second after the fitting began the waiting frame goes out whole, and so do the next ones.
    rig.advance(200ms);
    ASSERT_EQ(rig.frames.size(), 1u);
    rig.frame();
    EXPECT_EQ(rig.frames.size(), 2u);
}

TEST(WindowStream, HoldsOnlyTheNewestPictureWhileTheLinkIsFull) {
    Rig rig;
    ASSERT_TRUE(rig.stream->startCapture());
    rig.stream->setLink(10'000'000, true);
    rig.run();
    rig.frame(10, windowAlone);
    rig.advance(20ms);
    rig.frame(240, windowAlone);
    EXPECT_TRUE(rig.frames.empty());
    rig.stream->setLink(10'000'000, false);
    rig.run();
    ASSERT_EQ(rig.frames.size(), 1u);
    auto decoder = test::Decoder::open(rig.configs.at(0));
    auto picture = decoder->decode(rig.frames[0]);
    ASSERT_TRUE(picture);
    EXPECT_GT(picture->lumaAt(500, 400), 200);  // The second picture, not the first.
}

TEST(WindowStream, AnswersAKeyFrameRequestFromTheNewestPictureOfAStillWindow) {
    Rig rig;
    ASSERT_TRUE(rig.stream->startCapture());
    rig.frame(200, windowAlone);
    rig.advance(30ms);
    rig.frame(200, windowAlone);
    ASSERT_EQ(rig.frames.size(), 2u);
    EXPECT_FALSE(rig.frames[1].isKeyframe);
    // The window stands still: no further frame comes from the capture.
    rig.stream->requestKeyframe();
    rig.run();
    ASSERT_EQ(rig.frames.size(), 3u);
    EXPECT_TRUE(rig.frames[2].isKeyframe);
}

TEST(WindowStream, SharpensAStillPictureOnASlowLink) {
    Rig rig;
    ASSERT_TRUE(rig.stream->startCapture());
    rig.stream->setLink(2'000'000, false);
    rig.run();
    rig.frame(200, windowAlone);
    ASSERT_EQ(rig.frames.size(), 1u);
    rig.advance(1s);
    EXPECT_EQ(rig.frames.size(), 1u + WindowStream::sharpeningRepeats);
    rig.advance(1s);
    EXPECT_EQ(rig.frames.size(), 1u + WindowStream::sharpeningRepeats);

    rig.stream->setLink(3'000'000, false);  // Fast enough: no more sharpening.
    rig.run();
    rig.frame(100, windowAlone);
    rig.advance(1s);
    EXPECT_EQ(rig.frames.size(), 2u + WindowStream::sharpeningRepeats);
}

TEST(WindowStream, EncodesTheCapturesRepeatOfAStillPictureWithoutPuttingOffItsOwnSharpening) {
    Rig rig;
    ASSERT_TRUE(rig.stream->startCapture());
    rig.stream->setLink(2'000'000, false);
    rig.run();
    rig.frame(200, windowAlone);
    rig.advance(50ms);
    rig.frame(200, windowAlone, true);
    ASSERT_EQ(rig.frames.size(), 2u) << "the repeat is encoded";
    // The stream's first re-encode comes 0.1 s after the change itself, not after the repeat.
    rig.advance(WindowStream::sharpeningTick * 2 - 50ms);
    EXPECT_EQ(rig.frames.size(), 3u);
    rig.advance(1s);
    EXPECT_EQ(rig.frames.size(), 2u + WindowStream::sharpeningRepeats);

    // While the link is full a repeat waits, but never in place of a change that waits.
    rig.stream->setLink(2'000'000, true);
    rig.run();
    rig.frame(90, windowAlone);
    rig.frame(90, windowAlone, true);
    rig.stream->setLink(2'000'000, false);
    rig.run();
    ASSERT_EQ(rig.frames.size(), 3u + WindowStream::sharpeningRepeats);
    rig.advance(1s);
    EXPECT_EQ(rig.frames.size(), 3u + 2 * WindowStream::sharpeningRepeats);
}

TEST(WindowStream, ReportsAWindowThatIsGoneOnceAfterFiveChecks) {
    Rig rig;
    ASSERT_TRUE(rig.stream->startCapture());
    int asked = rig.windows.boundsAsked;
    rig.advance(WindowStream::sizeCheckInterval);
    EXPECT_EQ(rig.windows.boundsAsked - asked, 1) << "one look at the window a check";
    rig.windows.frame.reset();
    rig.advance(WindowStream::sizeCheckInterval * 4);
    EXPECT_EQ(rig.ended, 0);
    rig.advance(WindowStream::sizeCheckInterval);
    EXPECT_EQ(rig.ended, 1);
    rig.advance(2s);
    EXPECT_EQ(rig.ended, 1);
}

TEST(WindowStream, ProducesNothingOnceStopped) {
    Rig rig;
    ASSERT_TRUE(rig.stream->startCapture());
    auto started = rig.capturer.last();
    rig.stream->stop();
    rig.run();
    EXPECT_FALSE(started->running);  // The capture ended on its own queue.
    rig.stream.reset();
    rig.run();
    EXPECT_TRUE(rig.frames.empty());
    EXPECT_TRUE(rig.configs.empty());
}

TEST(WindowStream, AFailedStartIsTheCapturesSentence) {
    Rig rig;
    rig.capturer.failNext = "the window is gone";
    auto started = rig.stream->startCapture();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "the window is gone");
}

}  // namespace
}  // namespace mirl
