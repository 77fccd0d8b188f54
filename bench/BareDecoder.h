#pragma once
// Bare libavcodec and libyuv on one thread with low delay, the plain decoder: the decoding half of the
// floor that the viewer's picture is measured against. The viewer's own decodes a picture's slices at
// once and converts in halves; the floor keeps to the plain way, so that what those gain shows.

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <libyuv/convert_argb.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "bench/Measure.h"

namespace mirl::bench {

struct BareDecoder {
    AVCodecContext* context = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<std::uint8_t> bgra;
    /// Seconds the last frame took to decode and to convert to BGRA.
    double decoding = 0, converting = 0;

    BareDecoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        context = avcodec_alloc_context3(codec);
        context->thread_count = 1;
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (avcodec_open2(context, codec, nullptr) < 0) throw std::runtime_error("no H.264 decoder");
    }
    ~BareDecoder() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
    BareDecoder(const BareDecoder&) = delete;
    BareDecoder& operator=(const BareDecoder&) = delete;

    /// Decodes one frame of an Annex B stream and converts its picture to BGRA; false when it gave none.
    bool decode(const std::vector<std::uint8_t>& annexB) {
        auto start = Clock::now();
        if (av_new_packet(packet, int(annexB.size())) < 0) return false;
        std::copy(annexB.begin(), annexB.end(), packet->data);
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        if (avcodec_receive_frame(context, frame) != 0) return false;
        auto decoded = Clock::now();
        decoding = seconds(decoded - start);
        bgra.resize(std::size_t(frame->width) * std::size_t(frame->height) * 4);
        libyuv::I420ToARGB(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                           frame->data[2], frame->linesize[2], bgra.data(), frame->width * 4, frame->width,
                           frame->height);
        av_frame_unref(frame);
        converting = seconds(Clock::now() - decoded);
        return true;
    }
};

}  // namespace mirl::bench
