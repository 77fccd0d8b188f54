// Speed of the picture path, each figure against a floor measured in the same run:
//  - crop and encode: the cost per frame of cutting the window out of captured frames of scrolling dense
//    text and encoding it, against doing the same to the same frames with bare libyuv calls (convert, and
//    scale first where the picture is smaller) and bare x264 calls at the same settings;
//  - the order of scaling: scaling BGRA and converting after (what the crop does), against converting
//    first and scaling the I420 picture.

#include <libyuv/convert_from_argb.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>
#include <x264.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "MirlbeamHost/picture/H264Encoder.h"
#include "MirlbeamHost/picture/PictureCrop.h"
#include "bench/BareEncoder.h"
#include "bench/Measure.h"

namespace mirl {
namespace {

using BenchClock = bench::Clock;
constexpr int framesPerRun = 90;
constexpr int runsPerCase = 5;
constexpr int scrollPerFrame = 3;  ///< pixels
constexpr auto frameInterval = std::chrono::microseconds(16'667);

using bench::BareEncoder;
using bench::best;
using bench::seconds;

std::uint32_t hash(std::uint32_t a, std::uint32_t b) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    return h ^ (h >> 13);
}

/// Dense text-like lines, dark on light, scrolled up by `scroll`, drawn into `width` x `height` at (x, y)
/// of the frame; the rest of the frame is a plain grey.
PixelRef textFrame(int frameWidth, int frameHeight, int x, int y, int width, int height, int scroll) {
    auto frame = *PixelBuffer::make(PixelFormat::bgra, frameWidth, frameHeight);
    auto plane = frame->plane(0);
    for (int row = 0; row < frameHeight; ++row) {
        auto* line = plane.data + std::ptrdiff_t(row) * plane.stride;
        for (int col = 0; col < frameWidth; ++col) {
            std::uint8_t v = 200;
            int tx = col - x, ty = row - y + scroll;
            if (tx >= 0 && tx < width && row - y >= 0 && row - y < height) {
                int inLine = ty % 14, inGlyph = tx % 7;
                std::uint32_t h = hash(std::uint32_t(ty / 14), std::uint32_t(tx / 7));
                bool ink = h % 7 != 0 && inLine >= 2 && inLine < 12 && inGlyph >= 1 && inGlyph < 6 &&
                           (((h >> (inGlyph + 3)) & 1) != 0 || (inLine == 6 && (h & 0x200) != 0));
                v = ink ? 24 : 250;
            }
            line[col * 4] = line[col * 4 + 1] = line[col * 4 + 2] = v;
            line[col * 4 + 3] = 0xFF;
        }
    }
    return frame;
}

/// Seconds per frame: bare scaling, conversion and encoding of `rect` of each frame.
double floorCost(const std::vector<PixelRef>& frames, int width, int height, Rect rect) {
    return best(1, [&] {
        BareEncoder bare(width, height);
        std::size_t bytes = 0;
        auto start = BenchClock::now();
        for (std::size_t i = 0; i < frames.size(); ++i)
            bytes += bare.encode(*frames[i], rect, std::int64_t(i));
        double elapsed = seconds(BenchClock::now() - start);
        if (bytes == 0) std::abort();
        return elapsed / double(frames.size());
    });
}

/// Seconds per frame: the crop of `rect` out of each frame, then the encoder, records and all.
double pipelineCost(const std::vector<PixelRef>& frames, int width, int height, Rect rect) {
    return best(1, [&] {
        PictureCrop crop;
        H264Encoder encoder;
        std::size_t bytes = 0;
        encoder.onFrame = [&](VideoFrame f) { bytes += f.avcc.size(); };
        Duration time = 1s;
        auto start = BenchClock::now();
        for (const auto& frame : frames) {
            auto picture = crop.crop(frame, width, height, rect);
            time += frameInterval;
            if (!picture || !encoder.encode(**picture, TimePoint(time))) std::abort();
        }
        double elapsed = seconds(BenchClock::now() - start);
        if (bytes == 0) std::abort();
        return elapsed / double(frames.size());
    });
}

void benchCropAndEncode() {
    std::printf("Crop and encode, scrolling dense text (time per frame, against bare libyuv + x264)\n");
    std::printf("  %-52s %10s %8s\n", "picture, from", "ms/frame", "ratio");
    for (auto [w, h] : {std::pair{1280, 800}, std::pair{2000, 1600}}) {
        std::vector<PixelRef> pictures, margined, larger;
        // A capture with the child-window margin around the window, and one a quarter larger that
        // must be scaled down.
        int mw = w + 320, mh = h + 320;
        int lw = w * 5 / 4, lh = h * 5 / 4;
        for (int i = 0; i < framesPerRun; ++i) {
            pictures.push_back(textFrame(w, h, 0, 0, w, h, i * scrollPerFrame));
            margined.push_back(textFrame(mw, mh, 160, 160, w, h, i * scrollPerFrame));
            larger.push_back(textFrame(lw, lh, 0, 0, lw, lh, i * scrollPerFrame * 5 / 4));
        }
        struct Case {
            const char* what;
            const std::vector<PixelRef>* frames;
            Rect rect;
        };
        const Case cases[] = {
            {"the frame itself (handed on, converted by the encoder)",
             &pictures,
             {0, 0, double(w), double(h)}},
            {"cut out of a frame with a margin", &margined, {160, 160, double(w), double(h)}},
            {"scaled down from a frame a quarter larger", &larger, {0, 0, double(lw), double(lh)}},
        };
        std::printf("  %dx%d\n", w, h);
        for (const auto& c : cases) {
            // Taken in turns, so that both see the same load of the machine.
            double floor = 1e30, cost = 1e30;
            for (int run = 0; run < runsPerCase; ++run) {
                floor = std::min(floor, floorCost(*c.frames, w, h, c.rect));
                cost = std::min(cost, pipelineCost(*c.frames, w, h, c.rect));
            }
            std::printf("    %-50s %10.3f %8.2f   (floor %.3f)\n", c.what, cost * 1e3, cost / floor,
                        floor * 1e3);
        }
    }
}

/// Seconds to convert first and scale the I420 picture after, with bare libyuv calls.
double convertThenScale(const PixelBuffer& frame, int width, int height) {
    auto full = *PixelBuffer::make(PixelFormat::i420, frame.width(), frame.height());
    auto out = *PixelBuffer::make(PixelFormat::i420, width, height);
    auto s = frame.plane(0);
    auto fy = full->plane(0), fu = full->plane(1), fv = full->plane(2);
    auto oy = out->plane(0), ou = out->plane(1), ov = out->plane(2);
    return best(5, [&] {
        constexpr int repeats = 20;
        auto start = BenchClock::now();
        for (int i = 0; i < repeats; ++i) {
            libyuv::ARGBToI420(s.data, s.stride, fy.data, fy.stride, fu.data, fu.stride, fv.data, fv.stride,
                               frame.width(), frame.height());
            libyuv::I420Scale(fy.data, fy.stride, fu.data, fu.stride, fv.data, fv.stride, frame.width(),
                              frame.height(), oy.data, oy.stride, ou.data, ou.stride, ov.data, ov.stride,
                              width, height, libyuv::kFilterBox);
        }
        return seconds(BenchClock::now() - start) / repeats;
    });
}

/// Seconds for the crop's own scaling of a whole frame to the picture.
double cropScale(const PixelRef& frame, int width, int height) {
    PictureCrop crop;
    Rect all{0, 0, double(frame->width()), double(frame->height())};
    return best(5, [&] {
        constexpr int repeats = 20;
        auto start = BenchClock::now();
        for (int i = 0; i < repeats; ++i)
            if (!crop.crop(frame, width, height, all)) std::abort();
        return seconds(BenchClock::now() - start) / repeats;
    });
}

void benchScalingOrder() {
    std::printf("\nScaling order (time per frame of the crop, against converting first and scaling I420)\n");
    std::printf("  %-52s %10s %8s\n", "frame to picture", "ms", "ratio");
    struct Case {
        int fw, fh, w, h;
    };
    for (auto c : {Case{1600, 1000, 1280, 800}, Case{1920, 1200, 1280, 800}, Case{1282, 802, 1280, 800},
                   Case{2560, 1600, 1280, 800}, Case{1000, 640, 1280, 800}, Case{2500, 2000, 2000, 1600},
                   Case{3000, 2400, 2000, 1600}, Case{2004, 1602, 2000, 1600}}) {
        auto frame = textFrame(c.fw, c.fh, 0, 0, c.fw, c.fh, 0);
        double other = convertThenScale(*frame, c.w, c.h);
        double ours = cropScale(frame, c.w, c.h);
        char name[64];
        std::snprintf(name, sizeof name, "%dx%d to %dx%d", c.fw, c.fh, c.w, c.h);
        std::printf("  %-52s %10.3f %8.2f\n", name, ours * 1e3, ours / other);
    }
}

}  // namespace
}  // namespace mirl

int main() {
    mirl::benchCropAndEncode();
    mirl::benchScalingOrder();
}
