// Speed of the viewer's picture path: decoding the host's stream of scrolling dense text and
// converting each picture to BGRA, against bare libavcodec decoding the same frames at the same
// settings without converting them. The same bare decoding with four slice threads is shown too, as
// what the decoder gives up by decoding on one thread (which it does to see damaged slices).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/Measure.h"
#include "kit/wire/H264.h"
#include "platform/linux/codec/AvcodecDecoder.h"
#include "tests/viewer/Streams.h"

namespace mirl {
namespace {

constexpr int framesPerStream = 90;
constexpr int runsPerCase = 5;
constexpr int scrollPerFrame = 3;  ///< pixels

using bench::best;
using bench::seconds;

/// Seconds per frame for libavcodec alone on `threads` slice threads.
double bareDecode(const test::Stream& stream, int threads) {
    return best(runsPerCase, [&] {
        auto format = H264::formatDescription(stream.config.sps, stream.config.pps);
        auto record = format->avcDecoderConfiguration();
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        c->extradata = static_cast<std::uint8_t*>(av_mallocz(record->size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(c->extradata, record->data(), record->size());
        c->extradata_size = int(record->size());
        c->thread_type = FF_THREAD_SLICE;
        c->thread_count = threads;
        c->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (avcodec_open2(c, codec, nullptr) < 0) std::abort();
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        int pictures = 0;
        auto start = bench::Clock::now();
        for (const auto& f : stream.frames) {
            if (av_new_packet(packet, int(f.avcc.size())) < 0) std::abort();
            std::memcpy(packet->data, f.avcc.data(), f.avcc.size());
            avcodec_send_packet(c, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(c, frame) == 0) {
                ++pictures;
                av_frame_unref(frame);
            }
        }
        double elapsed = seconds(bench::Clock::now() - start);
        if (pictures != int(stream.frames.size())) std::abort();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&c);
        return elapsed / double(stream.frames.size());
    });
}

/// Seconds per frame for the viewer's decoder, conversion included.
double ourDecode(const test::Stream& stream) {
    return best(runsPerCase, [&] {
        platform::codec::AvcodecDecoder decoder;
        if (!decoder.configure(stream.config.sps, stream.config.pps)) std::abort();
        auto start = bench::Clock::now();
        for (const auto& f : stream.frames)
            if (decoder.decode(f.avcc, 0).status != platform::VideoDecoder::Decoded::Status::picture)
                std::abort();
        return seconds(bench::Clock::now() - start) / double(stream.frames.size());
    });
}

}  // namespace
}  // namespace mirl

int main() {
    using namespace mirl;
    std::printf(
        "Viewer decoding, scrolling dense text (time per frame, against bare libavcodec on one thread)\n");
    std::printf("  %-52s %10s %8s\n", "picture", "ms/frame", "ratio");
    for (auto [w, h] : {std::pair{1280, 800}, std::pair{2000, 1600}}) {
        auto stream = test::textStream(w, h, framesPerStream, scrollPerFrame);
        double floor = bareDecode(stream, 1);
        double ours = ourDecode(stream);
        double sliced = bareDecode(stream, 4);
        std::printf("  %dx%d\n", w, h);
        std::printf("    %-50s %10.3f %8.2f   (floor %.3f)\n", "decode and convert to BGRA", ours * 1e3,
                    ours / floor, floor * 1e3);
        std::printf("    %-50s %10.3f %8.2f\n", "bare decode, 4 slice threads", sliced * 1e3, sliced / floor);
    }
}
