#pragma once
// Turns the pictures of one window stream into low-latency H.264: one encoder at a time, sized to the
// pictures it receives, at a bitrate bounded both by the picture size and by what the link carries, key
// frames on request, presentation times smoothed for the encoder, and output as the records the host
// sends: a `VideoConfig` whenever the decoder must be reconfigured, and a `VideoFrame` per picture.
//
// Threads: a window stream owns one and calls every member on its capture queue, one call at a time.
// `encode` blocks that queue for the encoding (a few milliseconds; the encoder's slice threads help) and
// calls `onConfig` and `onFrame` on it before it returns; they must not call `encode` or destroy the
// encoder. Expected failures are values; a failure to make an encoder is also logged.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>

#include "MirlbeamHost/picture/I420Conversion.h"
#include "MirlbeamHost/picture/X264Session.h"
#include "kit/base/Clock.h"
#include "kit/base/PixelBuffer.h"
#include "kit/wire/Records.h"

namespace mirl {

class H264Encoder {
  public:
    /// Times as the encoder counts them.
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, X264Session::ticksPerSecond>>;
    /// The largest step of the encoder's clock from one picture to the next, and the step after a
    /// picture without a capture time.
    static constexpr Ticks longestStep = std::chrono::duration_cast<Ticks>(std::chrono::seconds(1)) / 30;
    /// The smallest step, also between pictures with equal capture times.
    static constexpr Ticks shortestStep = std::chrono::duration_cast<Ticks>(std::chrono::seconds(1)) / 600;

    // The bitrate of a picture size, in bits per second: 4 bits a pixel, within these bounds.
    static constexpr std::int64_t bitsPerPixel = 4;
    static constexpr std::int64_t smallestSizeBitrate = 4'000'000;
    static constexpr std::int64_t largestBitrate = 24'000'000;
    /// Whatever the link says, the encoder is never asked for less.
    static constexpr std::int64_t lowestBitrate = 1'000;

    /// min(link, min(max(4 x width x height, 4,000,000), 24,000,000)), in whole bits per second. A link
    /// of +infinity (not known yet) or not a number leaves the size rule alone; the answer is never below
    /// `lowestBitrate`.
    static std::int64_t bitrateFor(int width, int height, double linkBitsPerSecond);

    enum class Drop : std::uint8_t {
        badPicture,     ///< A side below 2 pixels, or a format the encoder does not take.
        noEncoder,      ///< No encoder could be made for its size (logged).
        encoderFailed,  ///< The encoder took the picture and gave nothing back.
    };

    /// Each new decoder configuration: the encoded picture's size and its parameter sets. Called before
    /// the key frame it belongs to, and only when it differs from the last one handed out.
    std::function<void(VideoConfig)> onConfig;
    /// Each encoded picture, with its capture time.
    std::function<void(VideoFrame)> onFrame;

    /// Encodes an I420 or BGRA picture taken at `captureTime` (nothing when it is not known). A picture of
    /// another size than the last replaces the encoder and starts with a key frame; an odd side is
    /// encoded without its last column or row, as 4:2:0 pictures have even sides. The frame carries the
    /// capture time in microseconds (0 when unknown, and for times before the clock's epoch), while the
    /// encoder's own clock advances by `shortestStep` to `longestStep` a picture, whatever the capture
    /// times do. A picture that is the last one again, to sharpen it, goes as `Purpose::sharpen`: its
    /// size is then for the link's hold to pace, not for the bitrate to bound.
    using Purpose = X264Session::Purpose;
    std::expected<void, Drop> encode(const PixelBuffer& picture, std::optional<TimePoint> captureTime,
                                     Purpose purpose = Purpose::show);

    /// The next picture is a key frame.
    void requestKeyframe() { wantKeyframe_ = true; }
    /// The link's bitrate target, in bits per second; it bounds the bitrate from the next picture on,
    /// without a key frame. Setting the value it has already changes nothing.
    void setLinkBitrate(double bitsPerSecond);
    /// Ends the current encoder; the next picture makes a new one. The stream calls it when it stops.
    void close();

    /// The size of the pictures the current encoder was made for; nothing without one.
    std::optional<std::pair<int, int>> pictureSize() const;
    /// The bitrate the current encoder is held to; 0 without one.
    std::int64_t bitrate() const { return session_ ? bitrate_ : 0; }
    bool wantsKeyframe() const { return wantKeyframe_; }
    /// The encoder's presentation time of the last picture.
    Ticks clock() const { return clock_; }

  private:
    void makeSession(int width, int height);
    void handleOutput(X264Session& session, const H264::X264Sample& sample,
                      std::optional<TimePoint> captureTime);

    std::optional<X264Session> session_;
    int width_ = 0;  ///< Of the pictures the session was made for, which may be odd.
    int height_ = 0;
    std::int64_t bitrate_ = 0;
    bool wantKeyframe_ = true;
    std::optional<VideoConfig> lastConfig_;
    double linkBitrate_ = std::numeric_limits<double>::infinity();
    Ticks clock_{0};
    std::optional<TimePoint> lastCaptureTime_;
    std::optional<std::pair<int, int>> failedSize_;  ///< The size whose encoder failed last, logged once.
    std::optional<PixelBufferPool> converted_;       ///< I420 copies of BGRA pictures.
    I420Converter toI420_;
};

}  // namespace mirl
