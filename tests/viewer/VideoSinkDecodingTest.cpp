// The sink with the real decoder on its own thread, fed a real stream as the network queue would.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "MirlbeamHost/viewer/VideoSink.h"
#include "kit/base/AsioQueue.h"
#include "platform/linux/codec/AvcodecDecoder.h"
#include "tests/picture/Pictures.h"
#include "tests/viewer/Streams.h"

namespace mirl {
namespace {

// Only an upper bound. The waits end as soon as their condition holds, so just a failing test
// takes this long.
constexpr auto longestWait = 20s;

// The sink is made, read and destroyed on the main queue, while the tests configure it and offer
// frames from their own thread. The picture count, guarded by the lock, tells the test thread when
// to look again.
class VideoSinkDecodingTest : public ::testing::Test {
  protected:
    VideoSinkDecodingTest() {
        main.sync([this] {
            sink = std::make_unique<VideoSink>(main, decoders);
            sink->onPicture = [this] {
                std::lock_guard hold(lock);
                ++pictures;
                changed.notify_all();
            };
        });
    }
    ~VideoSinkDecodingTest() override {
        // Destroys the sink on the queue it was made on, and while the queue and the decoders it
        // refers to still exist.
        main.sync([this] { sink.reset(); });
    }

    /// Waits until the picture on screen is the text of this size scrolled by `scroll`; false when it
    /// never is.
    bool showsText(int width, int height, int scroll) {
        auto deadline = std::chrono::steady_clock::now() + longestWait;
        for (;;) {
            int seen = 0;
            {
                std::lock_guard hold(lock);
                // The count is read before the picture is looked at. A picture that arrives after
                // the look changes the count, so the wait below returns at once instead of missing
                // it.
                seen = pictures;
            }
            bool shown = false;
            main.sync([&] {
                auto picture = sink->snapshot();
                // The planes may be compared only when the sizes agree, and right after a new
                // configuration the old size can still be on screen.
                if (!picture || (*picture)->width() != width || (*picture)->height() != height) return;
                auto expected = test::text(width, height, scroll);
                auto a = (*picture)->plane(0), b = expected->plane(0);
                // H.264 is lossy here, so the picture has to be close to the expected one rather
                // than equal. A row is four bytes per pixel, hence the width times 4.
                shown = test::psnr(a.data, a.stride, b.data, b.stride, a.width * 4, a.height) > 26;
            });
            if (shown) return true;
            std::unique_lock hold(lock);
            if (!changed.wait_until(hold, deadline, [&] { return pictures != seen; })) return false;
        }
    }

    AsioQueue main{"test.main"};
    platform::codec::AvcodecDecoders decoders;
    std::unique_ptr<VideoSink> sink;
    std::mutex lock;
    std::condition_variable changed;
    int pictures = 0;
};

TEST_F(VideoSinkDecodingTest, ShowsTheStreamAndAfterDamageAsksForAKeyFrameAndRecovers) {
    auto stream = test::textStream(320, 240, 6);
    sink->configure(stream.config);
    // The stream scrolls 3 pixels a frame, so after frames 0 to 3 the screen should show the text
    // scrolled by 3 * 3 = 9.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(sink->enqueue(stream.frames[i]));
    ASSERT_TRUE(showsText(320, 240, 9));

    EXPECT_FALSE(sink->enqueue(test::damagedSlice(stream.frames[4])));
    // The failure shows at the first frame offered after the decoder has seen it.
    bool asked = false;
    for (auto deadline = std::chrono::steady_clock::now() + longestWait;
         !asked && std::chrono::steady_clock::now() < deadline;) {
        // Decoding runs on another thread, so the failure may not be known yet. The same frame is
        // offered every 5 ms until the sink asks for a key frame.
        asked = sink->enqueue(stream.frames[5]);
        if (!asked) std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(asked);
    EXPECT_FALSE(sink->enqueue(stream.frames[5]));  // dropped while waiting for a key frame
    // Frame 0 is the stream's key frame and has no scroll, which is why the recovered picture is
    // expected at 0.
    EXPECT_FALSE(sink->enqueue(stream.frames[0]));
    EXPECT_TRUE(showsText(320, 240, 0));
}

TEST_F(VideoSinkDecodingTest, SwapsToANewSizeWhenItsFirstPictureIsDecoded) {
    auto small = test::textStream(160, 120, 1), large = test::textStream(400, 300, 1);
    std::vector<Size> layOuts;
    // Set on the main queue, where the sizes are also read at the end, so the vector needs no
    // lock.
    main.sync([&] { sink->layOut = [&](Size s) { layOuts.push_back(s); }; });
    sink->configure(small.config);
    sink->enqueue(small.frames[0]);
    ASSERT_TRUE(showsText(160, 120, 0));
    sink->configure(large.config);
    sink->enqueue(large.frames[0]);
    ASSERT_TRUE(showsText(400, 300, 0));
    main.sync([&] {
        EXPECT_EQ(sink->videoSize(), (Size{400, 300}));
        // Exactly one layout for each size, in the order in which their pictures came on screen.
        EXPECT_EQ(layOuts, (std::vector<Size>{{160, 120}, {400, 300}}));
    });
}

}  // namespace
}  // namespace mirl
