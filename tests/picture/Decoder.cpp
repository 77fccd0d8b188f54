/*
 * Wraps FFmpeg's H.264 decoder so that a test can turn encoded frames back into pixels. Opening
 * one builds a decoder configuration record from the parameter sets and hands it over as
 * extradata; decoding then sends one packet, takes one picture and copies its planes out. The
 * context keeps reference pictures between calls, so frames must come in stream order, starting
 * with a key frame. The packet and frame objects are reused from call to call.
 */
#include "tests/picture/Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>

#include "kit/wire/H264.h"

namespace mirl::test {

// FFmpeg's free functions take the address of a pointer and null it. Here that is the parameter, a
// copy, which is enough because the unique_ptr is giving the object up.
void Decoder::Free::operator()(AVCodecContext* c) const {
    avcodec_free_context(&c);
}
void Decoder::Free::operator()(AVFrame* f) const {
    av_frame_free(&f);
}
void Decoder::Free::operator()(AVPacket* p) const {
    av_packet_free(&p);
}

std::optional<Decoder> Decoder::open(const VideoConfig& config) {
    auto format = H264::formatDescription(config.sps, config.pps);
    auto record = format ? format->avcDecoderConfiguration() : std::nullopt;
    if (!record) return std::nullopt;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return std::nullopt;
    Decoder decoder;
    decoder.context_.reset(avcodec_alloc_context3(codec));
    decoder.frame_.reset(av_frame_alloc());
    decoder.packet_.reset(av_packet_alloc());
    auto* c = decoder.context_.get();
    // The context owns this block and frees it with itself, so it must come from FFmpeg's
    // allocator. The zeroed padding is needed because its bit readers may read past the end of the
    // data.
    c->extradata = static_cast<std::uint8_t*>(av_mallocz(record->size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(c->extradata, record->data(), record->size());
    // Extradata in this record form also tells the decoder that packets carry length-prefixed
    // units instead of start codes.
    c->extradata_size = int(record->size());
    // Frame threads would hold pictures back, while decode expects the picture of a packet
    // straight after sending it.
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(c, codec, nullptr) < 0) return std::nullopt;
    return decoder;
}

std::optional<Decoder::Picture> Decoder::decode(const VideoFrame& frame) {
    auto* packet = packet_.get();
    if (av_new_packet(packet, int(frame.avcc.size())) < 0) return std::nullopt;
    std::memcpy(packet->data, frame.avcc.data(), frame.avcc.size());
    if (frame.isKeyframe) packet->flags |= AV_PKT_FLAG_KEY;
    int sent = avcodec_send_packet(context_.get(), packet);
    // The decoder keeps its own reference to the data, so the packet is released here whether
    // sending worked or not, ready for the next call.
    av_packet_unref(packet);
    if (sent < 0) return std::nullopt;
    auto* f = frame_.get();
    if (avcodec_receive_frame(context_.get(), f) < 0) return std::nullopt;
    // Both formats have the same three-plane 4:2:0 layout, and the J one marks full range. The
    // copying below would be wrong for another layout.
    if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P) return std::nullopt;
    Picture picture;
    picture.width = f->width;
    picture.height = f->height;
    picture.fullRange = f->color_range == AVCOL_RANGE_JPEG;
    // Two signalled values, from the 525-line and 625-line systems, stand for the same matrix.
    picture.bt601 = f->colorspace == AVCOL_SPC_SMPTE170M || f->colorspace == AVCOL_SPC_BT470BG;
    // Copies row by row because FFmpeg's rows may be padded: linesize can exceed the width, while
    // the result is packed.
    auto copy = [&](int plane, int width, int height, std::vector<std::uint8_t>& into) {
        into.resize(std::size_t(width) * std::size_t(height));
        for (int row = 0; row < height; ++row)
            std::memcpy(into.data() + std::size_t(row) * std::size_t(width),
                        f->data[plane] + std::ptrdiff_t(row) * f->linesize[plane], std::size_t(width));
    };
    copy(0, f->width, f->height, picture.y);
    copy(1, (f->width + 1) / 2, (f->height + 1) / 2, picture.cb);
    copy(2, (f->width + 1) / 2, (f->height + 1) / 2, picture.cr);
    // Comes after the copies, since the plane pointers are no longer valid once the reference is
    // dropped.
    av_frame_unref(f);
    return picture;
}

}  // namespace mirl::test
