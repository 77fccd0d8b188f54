#pragma once
// Bare x264 and libyuv at the settings the host's encoder uses, on four slice threads and converting
// on one: the floor that the host's own picture path is measured against. It repeats the encoder's
// settings on purpose, so that the floor does not rest on the code it measures; the encoder cuts a
// large picture into more slices and converts in halves, and the floor keeps to the plain way, so
// that what those gain shows.

#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>
#include <x264.h>

#include <cstdint>
#include <vector>

#include "MirlbeamHost/picture/H264Encoder.h"
#include "bench/Measure.h"
#include "kit/base/Geometry.h"
#include "kit/base/PixelBuffer.h"

namespace mirl::bench {

/// Bare x264 with the settings the encoder uses.
struct BareEncoder {
    int width, height;
    x264_t* encoder = nullptr;
    x264_picture_t picture{};
    std::vector<std::uint8_t> scaled;
    /// The parameter sets, then the last frame's units, as an Annex B stream.
    std::vector<std::uint8_t> headers, annexB;
    /// Seconds the last picture took to convert (and scale) and to encode.
    double converting = 0, encoding = 0;

    BareEncoder(int w, int h) : width(w), height(h), scaled(std::size_t(w) * std::size_t(h) * 4) {
        x264_param_t p;
        x264_param_default_preset(&p, "superfast", "zerolatency");
        p.i_log_level = X264_LOG_NONE;
        p.i_threads = 4;
        p.b_sliced_threads = 1;
        p.i_width = width;
        p.i_height = height;
        p.i_csp = X264_CSP_I420;
        p.i_fps_num = 60;
        p.i_fps_den = 1;
        p.i_keyint_max = 600;
        p.b_annexb = 0;
        p.b_repeat_headers = 0;
        x264_param_parse(&p, "crf", "23");
        x264_param_parse(&p, "aq-mode", "0");
        x264_param_parse(&p, "psy", "0");
        x264_param_parse(&p, "cabac", "0");
        x264_param_parse(&p, "weightp", "0");
        x264_param_parse(&p, "me", "umh");
        x264_param_parse(&p, "merange", "64");
        x264_param_parse(&p, "scenecut", "0");
        int kbit = int(H264Encoder::bitrateFor(width, height, 1e30) / 1000);
        p.rc.i_vbv_max_bitrate = kbit;
        p.rc.i_vbv_buffer_size = kbit;
        x264_param_apply_profile(&p, "high");
        encoder = x264_encoder_open(&p);
        x264_picture_alloc(&picture, X264_CSP_I420, width, height);
        x264_nal_t* nals = nullptr;
        int count = 0;
        x264_encoder_headers(encoder, &nals, &count);
        append(headers, nals, count);
    }
    ~BareEncoder() {
        x264_picture_clean(&picture);
        x264_encoder_close(encoder);
    }
    BareEncoder(const BareEncoder&) = delete;
    BareEncoder& operator=(const BareEncoder&) = delete;

    /// Converts `rect` of the frame (scaling it first when it is not the picture's size) and encodes it.
    std::size_t encode(const PixelBuffer& frame, Rect rect, std::int64_t pts) {
        auto from = frame.plane(0);
        return encode(from.data + std::ptrdiff_t(rect.y) * from.stride + std::ptrdiff_t(rect.x) * 4,
                      from.stride, int(rect.width), int(rect.height), pts);
    }

    /// Converts `w` x `h` BGRA pixels (scaling them first when they are not the picture's size) and
    /// encodes them; answers the encoded size.
    std::size_t encode(const std::uint8_t* bgra, int stride, int w, int h, std::int64_t pts) {
        auto& img = picture.img;
        auto start = Clock::now();
        if (w != width || h != height) {
            libyuv::ARGBScale(bgra, stride, w, h, scaled.data(), width * 4, width, height,
                              libyuv::kFilterBox);
            bgra = scaled.data();
            stride = width * 4;
        }
        libyuv::ARGBToI420(bgra, stride, img.plane[0], img.i_stride[0], img.plane[1], img.i_stride[1],
                           img.plane[2], img.i_stride[2], width, height);
        picture.i_pts = pts;
        auto converted = Clock::now();
        converting = seconds(converted - start);
        x264_picture_t out;
        x264_nal_t* nals = nullptr;
        int count = 0;
        int bytes = x264_encoder_encode(encoder, &nals, &count, &picture, &out);
        encoding = seconds(Clock::now() - converted);
        annexB.clear();
        append(annexB, nals, count);
        return bytes > 0 ? std::size_t(bytes) : 0;
    }

  private:
    /// Units with a start code in place of their length.
    static void append(std::vector<std::uint8_t>& to, const x264_nal_t* nals, int count) {
        static constexpr std::uint8_t startCode[] = {0, 0, 0, 1};
        for (int i = 0; i < count; ++i) {
            to.insert(to.end(), std::begin(startCode), std::end(startCode));
            to.insert(to.end(), nals[i].p_payload + 4, nals[i].p_payload + nals[i].i_payload);
        }
    }
};

}  // namespace mirl::bench
