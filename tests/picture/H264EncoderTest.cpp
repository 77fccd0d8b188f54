/*
 * Runs the H.264 encoder over drawn pages of text and checks what it hands out. An Output collects
 * configurations and frames through the encoder's callbacks, which have run by the time encode
 * returns, so the tests look at them right after each call. Some tests read the stream's bytes and
 * sizes; others decode it and measure the luma against the source page. Capture times are passed
 * in, so no test waits for a real clock. A decoder gets the frames from the first one on, because
 * later ones build on earlier ones.
 */
#include <gtest/gtest.h>
#include <libyuv/convert_from_argb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "MirlbeamHost/picture/H264Encoder.h"
#include "MirlbeamHost/picture/I420Conversion.h"
#include "MirlbeamHost/picture/PictureCrop.h"
#include "kit/wire/H264.h"
#include "tests/picture/Decoder.h"
#include "tests/picture/Pictures.h"

namespace mirl {
namespace {

using Ticks = H264Encoder::Ticks;
// As a link bitrate this means no limit from the link.
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// About 60 pictures a second, so 60 of them span one second of stream time.
constexpr auto frameInterval = std::chrono::microseconds(16'667);

TimePoint at(Duration sinceEpoch) {
    return TimePoint(sinceEpoch);
}

/// What the encoder hands out, in order.
struct Output {
    std::vector<VideoConfig> configs;
    std::vector<VideoFrame> frames;
    std::vector<std::string> order;  ///< "config" and "frame"

    // The callbacks hold a pointer to this object, so it must stay where it is while the encoder
    // encodes. The separate order list shows how the two kinds interleave, which the other lists
    // cannot.
    void attach(H264Encoder& encoder) {
        encoder.onConfig = [this](VideoConfig c) {
            configs.push_back(std::move(c));
            order.emplace_back("config");
        };
        encoder.onFrame = [this](VideoFrame f) {
            frames.push_back(std::move(f));
            order.emplace_back("frame");
        };
    }
};

/// The PSNR of a decoded picture's luma against a BGRA source's, over its top `rows`, in dB.
double lumaPsnr(const test::Decoder::Picture& decoded, const PixelBuffer& source, int rows) {
    // Takes the width from the decoded picture, as the source may be a column wider.
    int width = decoded.width;
    std::vector<std::uint8_t> want(std::size_t(width * rows));
    auto plane = source.plane(0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are found by the stride, which may be larger than four bytes a pixel. The bytes
            // lie in the order blue, green, red, alpha, so the indices 2, 1, 0 pass them on as
            // red, green, blue.
            const auto* p = plane.data + y * plane.stride + x * 4;
            want[std::size_t(y * width + x)] = std::uint8_t(std::lround(test::luma({p[2], p[1], p[0]})));
        }
    return test::psnr(decoded.y.data(), width, want.data(), width, width, rows);
}

TEST(H264Encoder, BoundsTheBitrateByThePictureSizeAndTheLink) {
    struct Case {
        int width, height;
        double link;
        std::int64_t bitrate;
    };
    // The size asks for 4 bits a pixel, held between 4 and 24 million: 640 x 480 would give
    // 1,228,800 and is raised, 3572 x 2968 would give about 42 million and is cut. The link's rate
    // can then lower the result, even below the 4 million, but not raise it. NaN counts as no
    // limit, and a rate of zero or less ends at the lowest bitrate.
    const Case cases[] = {
        {2000, 1600, infinity, 12'800'000},  // 4 bits a pixel
        {640, 480, infinity, 4'000'000},     // the floor of the size rule
        {3572, 2968, infinity, 24'000'000},  // its ceiling
        {2000, 1600, nan, 12'800'000},
        {2000, 1600, 2'500'000, 2'500'000},
        {640, 480, 2'500'000, 2'500'000},
        {3572, 2968, 2'500'000.9, 2'500'000},  // whole bits
        {3572, 2968, 30'000'000, 24'000'000},
        {2000, 1600, 0, H264Encoder::lowestBitrate},
        {2000, 1600, -infinity, H264Encoder::lowestBitrate},
    };
    for (const auto& c : cases)
        EXPECT_EQ(H264Encoder::bitrateFor(c.width, c.height, c.link), c.bitrate)
            << c.width << "x" << c.height << " on " << c.link;
}

TEST(H264Encoder, StartsWithAKeyFrameAfterItsConfigurationAndSendsTheConfigurationOnlyWhenItChanges) {
    H264Encoder encoder;
    Output out;
    out.attach(encoder);
    auto picture = test::text(320, 240);
    ASSERT_TRUE(encoder.encode(*picture, at(1s)));
    // The configuration has to come first, since a client cannot set up a decoder for the key
    // frame without it.
    ASSERT_EQ(out.order, (std::vector<std::string>{"config", "frame"}));
    const auto& config = out.configs[0];
    EXPECT_EQ(config.width, 320);
    EXPECT_EQ(config.height, 240);
    auto format = H264::formatDescription(config.sps, config.pps);
    ASSERT_TRUE(format) << "well-formed parameter sets without start codes";
    // Constrained High: High with constraint_set4 (progressive frames only) and constraint_set5 (no B
    // slices), in the byte after the profile.
    EXPECT_EQ(config.sps[1], 100) << "High profile";
    // constraint_set0 is the top bit of this byte, so set4 is 0x08 and set5 is 0x04.
    EXPECT_EQ(config.sps[2] & 0x0C, 0x0C) << "constraint_set4 and constraint_set5";
    // The record repeats the three SPS bytes after the unit header from its second byte on, so its
    // index 2 holds these same flags.
    EXPECT_EQ(format->avcDecoderConfiguration()->at(2), config.sps[2]) << "announced to decoders too";
    EXPECT_TRUE(out.frames[0].isKeyframe);
    EXPECT_EQ(out.frames[0].ptsMicros, 1'000'000u);
    auto units = H264::nalUnits(out.frames[0].avcc);
    ASSERT_TRUE(units) << "4-byte lengths, no start codes";
    // The low five bits of a unit's first byte are its type, and 7 is a sequence parameter set.
    for (auto unit : *units) EXPECT_NE(unit[0] & 0x1F, 7) << "no parameter sets inside frames";
    // The key frame just sent has met the wish for one, so a caller need not ask again.
    EXPECT_FALSE(encoder.wantsKeyframe());

    ASSERT_TRUE(encoder.encode(*picture, at(1s + frameInterval)));
    EXPECT_FALSE(out.frames[1].isKeyframe);

    // The request is kept until the next picture, which becomes a key frame.
    encoder.requestKeyframe();
    ASSERT_TRUE(encoder.encode(*picture, at(1s + 2 * frameInterval)));
    EXPECT_TRUE(out.frames[2].isKeyframe);
    EXPECT_EQ(out.configs.size(), 1u) << "the same configuration is not sent again";

    // A new size: a new encoder, a key frame and its configuration first.
    auto larger = test::text(480, 272);
    ASSERT_TRUE(encoder.encode(*larger, at(1s + 3 * frameInterval)));
    ASSERT_EQ(out.configs.size(), 2u);
    EXPECT_EQ(out.configs[1].width, 480);
    EXPECT_EQ(out.configs[1].height, 272);
    EXPECT_TRUE(out.frames[3].isKeyframe);
    EXPECT_EQ(out.order.back(), "frame");
    // The entry before the last one, so the new configuration came directly ahead of its key
    // frame.
    EXPECT_EQ(out.order[out.order.size() - 2], "config");

    // Back to the first size: it differs from the last one sent, so it is sent again.
    ASSERT_TRUE(encoder.encode(*picture, at(1s + 4 * frameInterval)));
    ASSERT_EQ(out.configs.size(), 3u);
    // The comparison is with the last configuration sent, not with earlier ones: the client's
    // decoder is set up for 480 x 272 by now.
    EXPECT_EQ(out.configs[2], out.configs[0]);
}

// The encoder's clock counts 90,000 ticks a second and moves by the time between captures, held
// between 150 and 3000 ticks. The frames still carry the real capture time in microseconds, so the
// two may drift apart.
TEST(H264Encoder, SmoothsItsOwnClockAndKeepsTheCaptureTimesForTheFrames) {
    H264Encoder encoder;
    Output out;
    out.attach(encoder);
    auto picture = test::text(64, 64);
    struct Step {
        std::optional<TimePoint> capture;
        Ticks clock;
        std::uint64_t ptsMicros;
    };
    const auto first = H264Encoder::longestStep, least = H264Encoder::shortestStep;
    // The clock column is a running sum. After the fourth step it is 3000 + 150 + 900 + 3000 =
    // 7050, and the step backwards adds 150 for 7200. A picture without a time adds 3000 and also
    // leaves nothing to measure the next one from, so that one adds 3000 as well. Unknown times
    // and times before the epoch are sent as 0.
    const Step steps[] = {
        {at(1500ms), first, 1'500'000},                               // the first picture: 1/30 s
        {at(1500ms), first + least, 1'500'000},                       // the same time again: 1/600 s
        {at(1510ms), first + least + Ticks(900), 1'510'000},          // 10 ms
        {at(3510ms), 2 * first + least + Ticks(900), 3'510'000},      // a gap of 2 s: 1/30 s
        {at(3000ms), 2 * first + 2 * least + Ticks(900), 3'000'000},  // backwards: 1/600 s
        {std::nullopt, 3 * first + 2 * least + Ticks(900), 0},        // no time known
        {at(3100ms), 4 * first + 2 * least + Ticks(900), 3'100'000},  // after one unknown: 1/30 s
        {at(-5s), 4 * first + 3 * least + Ticks(900), 0},             // before the epoch
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(encoder.encode(*picture, steps[i].capture));
        EXPECT_EQ(encoder.clock(), steps[i].clock);
        EXPECT_EQ(out.frames.back().ptsMicros, steps[i].ptsMicros);
    }
    // Pins the units: 3000 ticks are 1/30 s and 150 are 1/600 s at 90,000 a second.
    EXPECT_EQ(H264Encoder::longestStep, Ticks(3000));
    EXPECT_EQ(H264Encoder::shortestStep, Ticks(150));
}

/// Bytes of `count` frames of text scrolling by 4 pixels a frame, from `scroll` on.
std::size_t scrollingBytes(H264Encoder& encoder, Output& out, int width, int height, int& scroll, int count,
                           Duration& time) {
    // Marks where this call's frames begin, so the sum below leaves out what earlier calls
    // collected.
    std::size_t before = out.frames.size();
    auto picture = *PixelBuffer::make(PixelFormat::bgra, width, height);
    for (int i = 0; i < count; ++i) {
        // The scroll and the time are the caller's variables, so a following call goes on where
        // this one stopped and the stream sees one unbroken movement.
        test::drawText(*picture, scroll += 4);
        time += frameInterval;
        EXPECT_TRUE(encoder.encode(*picture, at(time)));
    }
    return std::accumulate(out.frames.begin() + std::ptrdiff_t(before), out.frames.end(), std::size_t(0),
                           [](std::size_t sum, const VideoFrame& f) { return sum + f.avcc.size(); });
}

TEST(H264Encoder, FollowsTheLinkBitrateAtOnceWithoutAKeyFrame) {
    H264Encoder encoder;
    Output out;
    out.attach(encoder);
    encoder.setLinkBitrate(infinity);
    int scroll = 0;
    Duration time = 10s;
    // Counts over the whole output, so an unchanged number between two calls means that no key
    // frame came in between.
    auto keyframes = [&] {
        return std::count_if(out.frames.begin(), out.frames.end(), [](auto& f) { return f.isKeyframe; });
    };
    // Past the key frame, scrolling text takes what the quality asks for, below the size's bitrate.
    scrollingBytes(encoder, out, 640, 400, scroll, 30, time);
    // 640 x 400 at 4 bits a pixel is 1,024,000, which the floor raises to 4 million.
    EXPECT_EQ(encoder.bitrate(), 4'000'000);
    // The 60 frames last almost exactly one second, so their bits can be compared directly with
    // bitrates. The 30 frames before them are not measured, as they include the large key frame.
    double fast = double(scrollingBytes(encoder, out, 640, 400, scroll, 60, time)) * 8;

    constexpr double link = 300'000;
    encoder.setLinkBitrate(link);
    EXPECT_EQ(encoder.bitrate(), 300'000) << "at once, on the running encoder";
    auto keyframesBefore = keyframes();
    // The buffer was full when the rate fell: the first second may spend it as well as the second's rate.
    double first = double(scrollingBytes(encoder, out, 640, 400, scroll, 60, time)) * 8;
    double second = double(scrollingBytes(encoder, out, 640, 400, scroll, 60, time)) * 8;
    // One second's worth saved in the buffer and one second's rate, with a tenth to spare: 660,000
    // bits.
    EXPECT_LT(first, 2 * link * 1.1);
    EXPECT_LT(second, link * 1.2);
    // Shows that the link's cap really bound. If the text needed little anyway, the limits above
    // would hold without any change of rate.
    EXPECT_LT(second, fast / 2);
    EXPECT_EQ(keyframes(), keyframesBefore) << "no key frame for a new rate";
    EXPECT_EQ(out.configs.size(), 1u);

    // The way back up takes effect at once too, again on the running encoder.
    encoder.setLinkBitrate(infinity);
    EXPECT_EQ(encoder.bitrate(), 4'000'000);
}

TEST(H264Encoder, EncodesOddPicturesWithoutTheirLastColumnAndRow) {
    struct Case {
        int width, height;
        std::optional<std::pair<int, int>> encoded;
    };
    // A side loses its low bit, since 4:2:0 chroma covers pixels in pairs: 641 becomes 640. A side
    // of 1 becomes 0, which leaves no picture to encode.
    const Case cases[] = {
        {641, 481, std::pair{640, 480}}, {3, 2, std::pair{2, 2}}, {2, 2, std::pair{2, 2}},
        {1, 100, std::nullopt},          {100, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        H264Encoder encoder;
        Output out;
        out.attach(encoder);
        auto picture = test::text(c.width, c.height);
        auto result = encoder.encode(*picture, at(1s));
        if (!c.encoded) {
            ASSERT_FALSE(result);
            // Refused as a picture that cannot be encoded, reported through the result and not
            // through the callbacks.
            EXPECT_EQ(result.error(), H264Encoder::Drop::badPicture);
            continue;
        }
        ASSERT_TRUE(result);
        ASSERT_EQ(out.configs.size(), 1u);
        EXPECT_EQ(std::pair(out.configs[0].width, out.configs[0].height), *c.encoded);
        auto decoder = test::Decoder::open(out.configs[0]);
        ASSERT_TRUE(decoder);
        auto decoded = decoder->decode(out.frames[0]);
        ASSERT_TRUE(decoded);
        // This size comes from the decoded stream itself, so it also checks the cropping written
        // into the parameter sets.
        EXPECT_EQ(std::pair(decoded->width, decoded->height), *c.encoded);
        // The same picture again keeps its encoder.
        ASSERT_TRUE(encoder.encode(*picture, at(2s)));
        // The running encoder must be compared with the even size. Comparing 641 with its 640
        // would start a new encoder, with a key frame, for each picture.
        EXPECT_FALSE(out.frames[1].isKeyframe);
    }
}

TEST(H264Encoder, ADecoderShowsDenseTextSharplyAndColoursRight) {
    constexpr int width = 640, height = 400;
    // The patches lie below the rows whose luma is measured. Eight of them, 72 pixels apart from x
    // = 40, end at 40 + 7 * 72 + 40 = 584, inside the width.
    constexpr int patchTop = 320, patchSize = 40;
    const test::Colour patches[] = {{255, 255, 255}, {0, 0, 0},       {220, 30, 30},  {30, 180, 40},
                                    {20, 60, 200},   {128, 128, 128}, {250, 200, 40}, {120, 40, 160}};
    auto source = test::text(width, height);
    for (int i = 0; i < int(std::size(patches)); ++i)
        test::fill(*source, 40 + i * 72, patchTop, patchSize, patchSize, patches[i]);

    // Through the crop too: a frame with a margin around the window, as a capture gives it.
    auto frame = *PixelBuffer::make(PixelFormat::bgra, width + 20, height + 10);
    // Magenta margins make an error visible: a crop off by a few pixels would pull them into the
    // picture and spoil the luma comparison.
    test::fill(*frame, 0, 0, width + 20, height + 10, {255, 0, 255});
    {
        // Places the page at column 12 and row 4, the corner of the crop rectangle used below. The
        // two must change together.
        auto from = source->plane(0), to = frame->plane(0);
        for (int row = 0; row < height; ++row)
            std::memcpy(to.data + (row + 4) * to.stride + 12 * 4, from.data + row * from.stride, width * 4);
    }
    for (bool throughCrop : {false, true}) {
        SCOPED_TRACE(throughCrop ? "cropped to I420" : "BGRA picture");
        H264Encoder encoder;
        Output out;
        out.attach(encoder);
        PictureCrop crop;
        // The page is encoded several times because the quality of a still picture builds up over
        // its frames.
        constexpr int stillFrames = 6;
        for (int i = 0; i < stillFrames; ++i) {
            auto picture = throughCrop ? crop.crop(frame, width, height, {12, 4, width, height}) : source;
            ASSERT_TRUE(picture);
            // The first star opens the crop's result and the second follows the pointer to the
            // picture.
            ASSERT_TRUE(encoder.encode(**picture, at(1s + i * frameInterval)));
        }
        ASSERT_EQ(out.configs.size(), 1u);
        auto decoder = test::Decoder::open(out.configs[0]);
        ASSERT_TRUE(decoder);
        std::optional<test::Decoder::Picture> decoded;
        // The loop keeps the last picture, but has to decode the earlier ones for it to build on.
        for (const auto& f : out.frames) {
            decoded = decoder->decode(f);
            ASSERT_TRUE(decoded);
        }
        ASSERT_EQ(decoded->width, width);
        ASSERT_EQ(decoded->height, height);

        // Luma against the source's, over the text.
        double quality = lumaPsnr(*decoded, *source, patchTop);
        EXPECT_GT(quality, 38) << "dB after " << stillFrames << " frames";

        // The colours, read the way the stream says to read them.
        EXPECT_TRUE(decoded->bt601);
        EXPECT_FALSE(decoded->fullRange);
        for (int i = 0; i < int(std::size(patches)); ++i) {
            // The middle of a patch is 20 pixels from its edges, away from neighbouring colours
            // that chroma averaging and coding could mix in.
            int x = 40 + i * 72 + patchSize / 2, y = patchTop + patchSize / 2;
            // Chroma has one sample for two columns and two rows. The first patch is read at (60,
            // 340), so its index is 170 * 320 + 30 = 54,430.
            auto index = std::size_t((y / 2) * ((width + 1) / 2) + x / 2);
            auto got = test::toRgb(decoded->lumaAt(x, y), decoded->cb[index], decoded->cr[index],
                                   decoded->fullRange);
            // Leaves room for rounding to 8 bits in both conversions and for the loss in coding.
            EXPECT_NEAR(got.r, patches[i].r, 6) << "patch " << i;
            EXPECT_NEAR(got.g, patches[i].g, 6) << "patch " << i;
            EXPECT_NEAR(got.b, patches[i].b, 6) << "patch " << i;
        }
    }
}

TEST(H264Encoder, SharpensAStillPageOnASlowLinkOnlyWhenToldItIsThePictureAgain) {
    // Text scrolled under a cap far below what it needs is a smear; the same page encoded again as a
    // new picture stays one under the cap, while encoded again to sharpen it comes out readable.
    constexpr int width = 640, height = 400, scrolls = 30, again = 6;
    // The same page as the last one scrolled, so the repeated pictures bring nothing new and
    // differ from it only in quality.
    auto page = test::text(width, height, scrolls - 1);
    // Indexed by the purpose's value: show must be 0 and sharpen 1 for the limits at the end to
    // test the right run.
    double quality[2] = {};
    for (auto purpose : {H264Encoder::Purpose::show, H264Encoder::Purpose::sharpen}) {
        H264Encoder encoder;
        encoder.setLinkBitrate(200'000);
        Output out;
        out.attach(encoder);
        for (int i = 0; i < scrolls; ++i)
            ASSERT_TRUE(encoder.encode(*test::text(width, height, i), at(1s + i * frameInterval)));
        // Starts after the last scrolled picture, which was at about 1.48 s, so the capture times
        // keep rising.
        for (int i = 0; i < again; ++i) ASSERT_TRUE(encoder.encode(*page, at(2s + i * 67ms), purpose));
        auto decoder = test::Decoder::open(out.configs.at(0));
        ASSERT_TRUE(decoder);
        std::optional<test::Decoder::Picture> decoded;
        for (const auto& f : out.frames) decoded = decoder->decode(f);
        ASSERT_TRUE(decoded);
        // Measures the last decoded picture over its full height, as this page has no patches.
        quality[int(purpose)] = lumaPsnr(*decoded, *page, height);
        // Sharpening may exceed the cap for its own pictures, but must not leave the encoder's
        // bitrate changed.
        EXPECT_EQ(encoder.bitrate(), 200'000) << "the link's cap stays for new pictures";
    }
    EXPECT_LT(quality[0], 25) << "dB, encoded again as new pictures";
    EXPECT_GT(quality[1], 35) << "dB, encoded again to sharpen";
}

TEST(H264Encoder, ConvertsALargePictureInHalvesExactlyAsWhole) {
    // Split on a row whose chroma row is odd, into a picture at an offset, and narrower than the
    // source, as an odd side or a crop is.
    constexpr int width = 1000, height = 606, x = 8, y = 4;
    // Keeps the test meaningful: below this number of pixels the converter does not split, and the
    // comparison would show nothing about the halves. Here there are 606,000.
    ASSERT_GE(std::int64_t(width) * height, I420Converter::splitPixels);
    // One column wider than what is converted, so a converter that took the width from the stride
    // would show up.
    auto source = test::text(width + 1, height);
    auto pool = PixelBufferPool::make(PixelFormat::i420, width + x, height + y);
    ASSERT_TRUE(pool);
    auto whole = pool->take(), halves = pool->take();
    ASSERT_TRUE(whole && halves);
    auto from = source->plane(0);
    // Within this test the name means the address of a byte in a plane and hides the function that
    // makes time points.
    auto at = [](const Plane& plane, int column, int row) {
        return plane.data + std::ptrdiff_t(row) * plane.stride + column;
    };
    // Both pictures start out equal outside the converted rectangle too, so the comparison at the
    // end also catches a write beyond it.
    for (const auto& picture : {*whole, *halves})
        for (int plane = 0; plane < 3; ++plane) {
            auto p = picture->plane(plane);
            std::memset(p.data, 0, std::size_t(p.stride) * std::size_t(p.height));
        }
    auto w = (*whole)->plane(0), u = (*whole)->plane(1), v = (*whole)->plane(2);
    // The reference result, converted in one call. libyuv names ARGB by the little-endian word,
    // which is the byte order B, G, R, A of the source. The offsets are even, so that halving them
    // lands on whole chroma samples.
    ASSERT_EQ(libyuv::ARGBToI420(from.data, from.stride, at(w, x, y), w.stride, at(u, x / 2, y / 2), u.stride,
                                 at(v, x / 2, y / 2), v.stride, width, height),
              0);
    I420Converter converter;
    ASSERT_TRUE(converter.convert(from.data, from.stride, **halves, x, y, width, height));
    for (int plane = 0; plane < 3; ++plane) {
        auto a = (*whole)->plane(plane), b = (*halves)->plane(plane);
        // Compares the width of a row and not its stride, since the padding after it is no part of
        // the picture.
        for (int row = 0; row < a.height; ++row)
            ASSERT_EQ(std::memcmp(at(a, 0, row), at(b, 0, row), std::size_t(a.width)), 0)
                << "plane " << plane << " row " << row;
    }
}

TEST(H264Encoder, MakesANewEncoderAfterItWasClosed) {
    H264Encoder encoder;
    Output out;
    out.attach(encoder);
    auto picture = test::text(128, 96);
    ASSERT_TRUE(encoder.encode(*picture, at(1s)));
    // Drops the running encoder, so size and bitrate read as empty and 0 until the next picture
    // makes a new one. The callbacks stay attached, as the frame collected below shows.
    encoder.close();
    EXPECT_FALSE(encoder.pictureSize());
    EXPECT_EQ(encoder.bitrate(), 0);
    ASSERT_TRUE(encoder.encode(*picture, at(2s)));
    EXPECT_TRUE(out.frames.back().isKeyframe) << "a new encoder starts with a key frame";
    // The last configuration sent is remembered across close, unlike the encoder itself.
    EXPECT_EQ(out.configs.size(), 1u) << "with the same parameter sets, which were sent already";
    EXPECT_EQ(encoder.pictureSize(), (std::pair{128, 96}));
}

TEST(H264Encoder, SettlesAStillPageEncodedAgainToSharpenIt) {
    // Encoded again and again, a still page comes to a quality where it stays, and the passes after
    // that cost next to nothing: a slow link is not kept busy sharpening it a step further each time.
    constexpr int width = 1280, height = 800, scrolls = 30, passes = 10;
    auto page = test::text(width, height, scrolls - 1);
    for (bool slow : {false, true}) {
        std::size_t lastPasses = 0, allPasses = 0;
        H264Encoder encoder;
        // The size alone would give 1280 * 800 * 4 = 4,096,000 bits a second, so the slow link
        // allows well under half of that.
        encoder.setLinkBitrate(slow ? 1'600'000 : std::numeric_limits<double>::infinity());
        Output out;
        out.attach(encoder);
        for (int i = 0; i < scrolls; ++i)
            ASSERT_TRUE(encoder.encode(*test::text(width, height, i), at(1s + i * frameInterval)));
        // The number of frames so far is also the index of the first sharpening pass.
        auto shown = out.frames.size();
        for (int i = 0; i < passes; ++i)
            ASSERT_TRUE(encoder.encode(*page, at(2s + i * 67ms), H264Encoder::Purpose::sharpen));
        // One frame a pass, so that counting back from the end below really picks out passes.
        ASSERT_EQ(out.frames.size(), shown + passes);
        for (auto f = shown; f < out.frames.size(); ++f) {
            allPasses += out.frames[f].avcc.size();
            // With 30 scrolled frames and 10 passes there are 40 frames, so this holds for the
            // indices 38 and 39.
            if (f + 2 >= out.frames.size()) lastPasses += out.frames[f].avcc.size();
        }
        auto decoder = test::Decoder::open(out.configs.at(0));
        ASSERT_TRUE(decoder);
        std::optional<test::Decoder::Picture> decoded;
        for (const auto& f : out.frames) decoded = decoder->decode(f);
        ASSERT_TRUE(decoded);
        // The last two of ten passes must take less than a hundredth of the bytes of the ten
        // together. A page sharpened evenly would give them a fifth.
        EXPECT_LT(lastPasses, allPasses / 100) << (slow ? "slow" : "free") << " link: the last two passes";
        // The small passes must come from a page that is already good, not from an encoder that
        // stopped early on a blurred one.
        EXPECT_GT(lumaPsnr(*decoded, *page, height), 40) << (slow ? "slow" : "free") << " link: dB";
    }
}

}  // namespace
}  // namespace mirl
