// The real decoder against streams of the host's own encoder, whole and damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
#include <libavutil/mem.h>
}

#include <libyuv/convert_argb.h>

#include <cstring>

#include "kit/wire/H264.h"
#include "platform/linux/codec/AvcodecDecoder.h"
#include "platform/linux/codec/AvcodecSamples.h"
#include "tests/kit/NalWriter.h"
#include "tests/picture/Pictures.h"
#include "tests/viewer/Streams.h"

namespace mirl {
namespace {

using platform::codec::AvcodecDecoder;
using test::NalWriter;
using Status = platform::VideoDecoder::Decoded::Status;

/// Well above a misplaced or miscoloured picture, below what the encoder's first frames reach.
constexpr double minimumPsnr = 26;

const test::Stream& textStream() {
    static const auto stream = test::textStream(320, 240, 8);
    return stream;
}

/// A Baseline sequence set of this many macroblocks across and down.
Bytes baselineSps(unsigned widthMbs, unsigned heightMbs) {
    NalWriter w;
    w.u(8, 66).u(8, 0xC0).u(8, 40).ue(0).ue(0).ue(2).ue(1).u(1, 0).ue(widthMbs - 1).ue(heightMbs - 1);
    return w.u(1, 1).u(1, 1).u(1, 0).u(1, 0).nal(0x67);
}
Bytes baselinePps() {
    NalWriter w;
    w.ue(0).ue(0).u(1, 0).u(1, 0).ue(0).ue(0).ue(0).u(1, 0).u(2, 0).ue(1).ue(1).ue(1);  // qp offsets 0
    return w.u(1, 1).u(1, 0).u(1, 0).nal(0x68);
}

bool configure(AvcodecDecoder& decoder, const VideoConfig& config) {
    return decoder.configure(config.sps, config.pps);
}

/// PSNR of the decoded picture against the picture that was encoded, over every byte.
double fidelity(const PixelRef& decoded, int scroll) {
    auto source = test::text(decoded->width(), decoded->height(), scroll);
    auto a = decoded->plane(0), b = source->plane(0);
    return test::psnr(a.data, a.stride, b.data, b.stride, a.width * 4, a.height);
}

/// The mean of each of blue, green and red over a BGRA picture.
std::array<double, 3> meanColour(const PixelBuffer& picture) {
    std::array<double, 3> sum{};
    auto p = picture.plane(0);
    for (int row = 0; row < p.height; ++row)
        for (int col = 0; col < p.width; ++col)
            for (std::size_t c = 0; c < 3; ++c) sum[c] += p.data[row * p.stride + col * 4 + int(c)];
    for (auto& s : sum) s /= double(p.width) * p.height;
    return sum;
}

TEST(AvcodecDecoder, DecodesEveryFrameAtOnceIntoBgraWithItsPresentationTime) {
    const auto& stream = textStream();
    AvcodecDecoder decoder;
    ASSERT_TRUE(configure(decoder, stream.config));
    for (std::size_t i = 0; i < stream.frames.size(); ++i) {
        // Times as a host's clock gives them, which do not start at 0 and need more than 32 bits.
        std::uint64_t pts = 86'400'000'000 + i * 16'667;
        auto decoded = decoder.decode(stream.frames[i].avcc, pts);
        ASSERT_EQ(decoded.status, Status::picture) << "frame " << i;  // no frame is held back
        EXPECT_EQ(decoded.ptsMicros, pts);
        EXPECT_EQ((*decoded.picture)->width(), 320);
        EXPECT_EQ((*decoded.picture)->height(), 240);
        EXPECT_GT(fidelity(*decoded.picture, int(i) * 3), minimumPsnr) << "frame " << i;
        if (i > 0) continue;
        // The colours come out as they went in (within what 4:2:0 takes from thin blue strokes); a wrong
        // matrix or range would shift them by 10 or more.
        auto decodedMean = meanColour(**decoded.picture), sourceMean = meanColour(*test::text(320, 240));
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(decodedMean[c], sourceMean[c], 4) << "channel " << c;
    }
}

TEST(AvcodecDecoder, ConvertsALargePictureInHalvesExactlyAsWhole) {
    // Large enough to be split, and split on a row whose chroma row is odd.
    auto stream = test::textStream(1000, 606, 3);
    AvcodecDecoder decoder;
    ASSERT_TRUE(configure(decoder, stream.config));
    auto format = H264::formatDescription(stream.config.sps, stream.config.pps);
    auto record = format->avcDecoderConfiguration();
    AVCodecContext* bare = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    bare->extradata = static_cast<std::uint8_t*>(av_mallocz(record->size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(bare->extradata, record->data(), record->size());
    bare->extradata_size = int(record->size());
    bare->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ASSERT_EQ(avcodec_open2(bare, nullptr, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (std::size_t i = 0; i < stream.frames.size(); ++i) {
        const auto& avcc = stream.frames[i].avcc;
        auto decoded = decoder.decode(avcc, 0);
        ASSERT_EQ(decoded.status, Status::picture) << "frame " << i;
        ASSERT_EQ(av_new_packet(packet, int(avcc.size())), 0);
        std::memcpy(packet->data, avcc.data(), avcc.size());
        ASSERT_EQ(avcodec_send_packet(bare, packet), 0);
        av_packet_unref(packet);
        ASSERT_EQ(avcodec_receive_frame(bare, frame), 0);
        auto whole = PixelBuffer::make(PixelFormat::bgra, frame->width, frame->height);
        auto out = (*whole)->plane(0);
        libyuv::I420ToARGBMatrix(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                                 frame->data[2], frame->linesize[2], out.data, int(out.stride),
                                 &libyuv::kYuvI601Constants, frame->width, frame->height);
        av_frame_unref(frame);
        auto ours = (*decoded.picture)->plane(0);
        bool same = true;
        for (int row = 0; row < out.height && same; ++row)
            same = std::memcmp(ours.data + row * ours.stride, out.data + row * out.stride,
                               std::size_t(out.width) * 4) == 0;
        EXPECT_TRUE(same) << "frame " << i;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&bare);
}

TEST(AvcodecDecoder, RefusesUnusableParameterSets) {
    const auto& config = textStream().config;
    ASSERT_TRUE(AvcodecDecoder().configure(baselineSps(20, 15), baselinePps()));
    struct Case {
        const char* what;
        Bytes sps, pps;
    };
    const Case cases[] = {
        {"garbage", {0x67, 0xDE, 0xAD, 0xBE, 0xEF}, config.pps},
        {"swapped", config.pps, config.sps},
        {"empty", {}, {}},
        {"wider than any picture we hold", baselineSps(1250, 1), baselinePps()},
        {"taller than any picture we hold", baselineSps(1, 1100), baselinePps()},
        {"more pixels than the highest level holds", baselineSps(500, 500), baselinePps()},
    };
    for (const auto& c : cases) {
        AvcodecDecoder decoder;
        EXPECT_FALSE(decoder.configure(c.sps, c.pps)) << c.what;
        EXPECT_EQ(decoder.decode(textStream().frames[0].avcc, 0).status, Status::failed) << c.what;
    }
}

/// A copy of the frame with `change` applied to its bytes.
template <class F>
Bytes damaged(const VideoFrame& frame, F change) {
    Bytes bytes = frame.avcc;
    change(bytes);
    return bytes;
}

/// A copy of the frame with every `step`th byte flipped from `from` up to `to` bytes into its `unit`th
/// NAL unit (its header byte is byte 0).
Bytes flipped(const VideoFrame& frame, std::size_t unit, std::size_t from, std::size_t to, std::size_t step) {
    auto units = H264::nalUnits(frame.avcc);
    Bytes bytes = frame.avcc;
    if (!units || unit >= units->size()) return bytes;
    auto start = std::size_t((*units)[unit].data() - frame.avcc.data());
    for (auto i = from; i < std::min(to, (*units)[unit].size()); i += step) bytes[start + i] ^= 0xA5;
    return bytes;
}

TEST(AvcodecDecoder, ReportsDamagedFramesAndRecoversAtTheNextKeyFrameAfterAFlush) {
    const auto& stream = textStream();
    const auto& key = stream.frames[0];
    const auto& next = stream.frames[1];
    // The slices of a picture are decoded at once, each on a thread of its own: damage to any of them
    // must be reported as a whole picture's would.
    ASSERT_GE(H264::nalUnits(next.avcc)->size(), 3U) << "the host's encoder cuts a picture into slices";
    constexpr auto all = std::numeric_limits<std::size_t>::max();
    struct Case {
        const char* what;
        Bytes avcc;
    };
    const Case cases[] = {
        {"bytes flipped in a slice", test::damagedSlice(next).avcc},
        {"the first slice's unit header flipped", flipped(next, 0, 0, 1, 1)},
        {"the middle slice's header flipped", flipped(next, 1, 1, 4, 1)},
        {"the end of the first slice flipped", flipped(next, 0, 40, all, 13)},
        {"a length past the end", damaged(next, [](Bytes& b) { b[3] = std::uint8_t(b[3] + 40); })},
        {"cut short", damaged(next, [](Bytes& b) { b.resize(b.size() / 2); })},
        {"nothing", {}},
        {"a zero length", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        AvcodecDecoder decoder;
        ASSERT_TRUE(configure(decoder, stream.config));
        ASSERT_EQ(decoder.decode(key.avcc, 0).status, Status::picture);
        EXPECT_EQ(decoder.decode(c.avcc, 0).status, Status::failed) << c.what;
        decoder.flush();
        auto again = decoder.decode(key.avcc, 0);
        ASSERT_EQ(again.status, Status::picture) << c.what;
        EXPECT_GT(fidelity(*again.picture, 0), minimumPsnr) << c.what;
    }
}

TEST(AvcodecDecoder, FollowsAChangeOfSizeMidStream) {
    AvcodecDecoder decoder;
    const auto& first = textStream();
    ASSERT_TRUE(configure(decoder, first.config));
    ASSERT_EQ(decoder.decode(first.frames[0].avcc, 0).status, Status::picture);
    auto second = test::textStream(162, 98, 2);
    ASSERT_TRUE(configure(decoder, second.config));
    for (int i = 0; i < 2; ++i) {
        auto decoded = decoder.decode(second.frames[std::size_t(i)].avcc, 0);
        ASSERT_EQ(decoded.status, Status::picture);
        EXPECT_EQ((*decoded.picture)->width(), 162);
        EXPECT_EQ((*decoded.picture)->height(), 98);
        EXPECT_GT(fidelity(*decoded.picture, i * 3), minimumPsnr);
    }
}

TEST(AvcodecDecoder, KeepsAPictureItHandedOutWhileDecodingOn) {
    const auto& stream = textStream();
    AvcodecDecoder decoder;
    ASSERT_TRUE(configure(decoder, stream.config));
    auto kept = *decoder.decode(stream.frames[0].avcc, 0).picture;
    Bytes before(kept->plane(0).data, kept->plane(0).data + kept->plane(0).stride * 240);
    for (std::size_t i = 1; i < stream.frames.size(); ++i) (void)decoder.decode(stream.frames[i].avcc, 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), kept->plane(0).data));
}

TEST(AvcodecSamples, MakesAPacketOfOneCopyAtItsPresentationTime) {
    const auto& stream = textStream();
    auto format = H264::formatDescription(stream.config.sps, stream.config.pps);
    ASSERT_TRUE(format);
    const auto& avcc = stream.frames[0].avcc;
    auto packet = H264::sampleBuffer(avcc, *format, 1'500'000);
    ASSERT_TRUE(packet);
    const AVPacket& p = **packet;
    EXPECT_EQ(p.pts, 1'500'000);
    EXPECT_EQ(p.time_base.num, 1);
    EXPECT_EQ(p.time_base.den, 1'000'000) << "1.5 s";
    EXPECT_EQ(p.dts, AV_NOPTS_VALUE);
    EXPECT_EQ(p.duration, 0);
    ASSERT_EQ(std::size_t(p.size), avcc.size());
    EXPECT_TRUE(std::equal(avcc.begin(), avcc.end(), p.data));
    EXPECT_NE(p.data, avcc.data()) << "a copy, which the decoder may keep";

    Bytes cut(avcc.begin(), avcc.end() - 1);
    EXPECT_FALSE(H264::sampleBuffer(cut, *format, 0)) << "a unit that runs past the end";
    EXPECT_FALSE(H264::sampleBuffer({}, *format, 0));
    EXPECT_FALSE(H264::sampleBuffer(avcc, H264::Format{}, 0)) << "no parameter sets";
    EXPECT_FALSE(H264::sampleBuffer(avcc, *format, std::uint64_t(INT64_MAX) + 1)) << "beyond a packet's time";
}

}  // namespace
}  // namespace mirl
