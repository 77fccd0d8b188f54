#pragma once
// One open x264 encoder with the settings that suit shared windows: superfast and zero latency, four
// to eight slice threads by the picture's height, no scene cuts, a constant quality capped by a bitrate over
// a one-second buffer (but a picture encoded again to sharpen is held to a fixed quantizer instead),
// Constrained High profile (High without B-frames, of progressive pictures), and output with 4-byte NAL
// lengths. The colour signalling matches `PixelFormat::i420`: BT.601 matrix, limited range, sRGB primaries
// and transfer. The rate control counts 60 pictures a second whatever the times say, so that fewer pictures a
// second spend less than the cap; taking the times into account would hold every picture back until the next
// one arrives.
//
// Threads: used by one thread at a time; `encode` blocks that thread until the picture is encoded (the
// slice threads inside are x264's own), and its output is ready when it returns. Failures are values.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "MirlbeamHost/picture/X264Samples.h"
#include "kit/base/Bytes.h"
#include "kit/base/PixelBuffer.h"

namespace mirl {

class X264Session {
  public:
    /// Presentation times are counted in these units.
    static constexpr std::uint32_t ticksPerSecond = 90'000;

    /// An encoder for pictures of `width` x `height` (both even, at least 2), capped at `bitsPerSecond`.
    /// Fails with a sentence that says why.
    static std::expected<X264Session, std::string> open(int width, int height, std::int64_t bitsPerSecond);

    /// Changes the cap from the next new picture on, without a key frame. False when the encoder refused
    /// it.
    bool setBitrate(std::int64_t bitsPerSecond);

    /// The stream's headers; valid until the next call of `encode` or `headers`. Nothing when the
    /// encoder gives none. Their sequence parameter set signals Constrained High.
    std::optional<H264::X264Headers> headers();

    enum class Purpose : std::uint8_t {
        show,     ///< A new picture, within the cap.
        sharpen,  ///< The picture encoded last, again: held to a fixed quantizer, not to the cap.
    };
    /// Encodes the top-left `width` x `height` of an I420 picture at least that large, at `ticks`, which
    /// must grow from picture to picture. A key frame when `keyframe`, or when the encoder chooses one.
    /// Nothing when the picture is not I420 or too small, or when the encoder failed or gave no bytes.
    /// The sample's units are valid until the next call of `encode` or `headers`.
    std::optional<H264::X264Sample> encode(const PixelBuffer& picture, std::int64_t ticks, bool keyframe,
                                           Purpose purpose = Purpose::show);

    int width() const { return width_; }
    int height() const { return height_; }

  private:
    struct Close {
        void operator()(x264_t* encoder) const;
    };
    X264Session(std::unique_ptr<x264_t, Close> encoder, int width, int height, int capKilobits);
    /// Sets the encoder's cap; false when it refused.
    bool cap(int kilobitsPerSecond);
    /// Lifts the cap for pictures encoded to sharpen, or puts it back; false when the encoder refused.
    bool sharpen(bool sharpening);

    std::unique_ptr<x264_t, Close> encoder_;
    int width_;
    int height_;
    int capKilobits_;  ///< The link's cap, whether or not it is lifted now.
    bool sharpening_ = false;
};

}  // namespace mirl
