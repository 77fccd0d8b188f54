/*
 * Feeds pictures to an x264 session and hands out decoder configurations and frames through
 * callbacks. encode makes or replaces the session when the picture size changes, converts BGRA to
 * I420, advances a clock of its own, and passes the result to handleOutput. The wish for a key
 * frame, the link's bitrate and the clock live outside the session, so they carry over from one
 * session to the next.
 */
#include "MirlbeamHost/picture/H264Encoder.h"

#include <algorithm>
#include <cmath>

#include "kit/base/LagStamps.h"
#include "kit/base/Log.h"
#include "kit/wire/H264.h"

namespace mirl {
namespace {

/// The even side at or below `side`: 4:2:0 pictures have even sides.
int evenSide(int side) {
    return side & ~1;
}

std::uint64_t microsFor(std::optional<TimePoint> captureTime) {
    if (!captureTime) return 0;
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(captureTime->time_since_epoch());
    // Times before the epoch are caught here because a negative count would become a huge unsigned
    // one.
    return micros.count() > 0 ? std::uint64_t(micros.count()) : 0;
}

}  // namespace

std::int64_t H264Encoder::bitrateFor(int width, int height, double linkBitsPerSecond) {
    auto pixels = std::int64_t(std::max(width, 0)) * std::int64_t(std::max(height, 0));
    // 1280 x 720 asks for 3,686,400 and is raised to 4,000,000; 1920 x 1080 gets 8,294,400; 3840 x
    // 2400 asks for 36,864,000 and is held to 24,000,000.
    auto bySize = std::min(std::max(bitsPerPixel * pixels, smallestSizeBitrate), largestBitrate);
    if (std::isnan(linkBitsPerSecond) || linkBitsPerSecond >= double(bySize)) return bySize;
    if (!(linkBitsPerSecond >= double(lowestBitrate))) return lowestBitrate;
    // The link now lies between lowestBitrate and bySize, so the cast cannot overflow.
    return static_cast<std::int64_t>(linkBitsPerSecond);
}

std::optional<std::pair<int, int>> H264Encoder::pictureSize() const {
    if (!session_) return std::nullopt;
    return std::pair{width_, height_};
}

void H264Encoder::makeSession(int width, int height) {
    session_.reset();
    // The size is kept as it came, odd sides included, since encode compares it with the next
    // picture. Keeping the evened size would rebuild the session for each odd picture.
    width_ = width;
    height_ = height;
    wantKeyframe_ = true;
    bitrate_ = bitrateFor(width, height, linkBitrate_);
    auto opened = X264Session::open(evenSide(width), evenSide(height), bitrate_);
    if (!opened) {
        if (failedSize_ != std::pair{width, height})
            log("encoder").error("Mirlbeam: could not create encoder {}x{} ({})", width, height,
                                 opened.error());
        // The session stays empty after a failure, so the next picture tries again; remembering
        // the size keeps repeats from filling the log.
        failedSize_ = std::pair{width, height};
        return;
    }
    failedSize_.reset();
    session_.emplace(std::move(*opened));
}

void H264Encoder::close() {
    session_.reset();
    converted_.reset();
}

void H264Encoder::setLinkBitrate(double bitsPerSecond) {
    // NaN never equals itself, so it needs its own test to count as unchanged.
    if (bitsPerSecond == linkBitrate_ || (std::isnan(bitsPerSecond) && std::isnan(linkBitrate_))) return;
    linkBitrate_ = bitsPerSecond;
    if (!session_) return;
    auto wanted = bitrateFor(width_, height_, linkBitrate_);
    // A link change above the size rule's answer leaves the session alone: at 1280 x 720, going
    // from 30,000,000 to 20,000,000 still gives 4,000,000. bitrate_ follows only when the session
    // accepts the new rate.
    if (wanted != bitrate_ && session_->setBitrate(wanted)) bitrate_ = wanted;
}

std::expected<void, H264Encoder::Drop> H264Encoder::encode(const PixelBuffer& picture,
                                                           std::optional<TimePoint> captureTime,
                                                           Purpose purpose) {
    int w = picture.width(), h = picture.height();
    if (w < 2 || h < 2) return std::unexpected(Drop::badPicture);
    if (!session_ || w != width_ || h != height_) makeSession(w, h);
    if (!session_) return std::unexpected(Drop::noEncoder);

    const PixelBuffer* yuv = &picture;
    PixelRef converted;
    if (picture.format() == PixelFormat::bgra) {
        int cw = session_->width(), ch = session_->height();
        // The pool is kept while the session's even size stays the same. Converting cw x ch pixels
        // is also what drops an odd last column or row.
        if (!converted_ || converted_->width() != cw || converted_->height() != ch)
            converted_ = PixelBufferPool::make(PixelFormat::i420, cw, ch);
        auto taken = converted_ ? converted_->take() : std::nullopt;
        if (!taken) return std::unexpected(Drop::encoderFailed);
        converted = std::move(*taken);
        auto from = picture.plane(0);
        if (!toI420_.convert(from.data, from.stride, *converted, 0, 0, cw, ch))
            return std::unexpected(Drop::encoderFailed);
        yuv = converted.get();
    } else if (picture.format() != PixelFormat::i420) {
        return std::unexpected(Drop::badPicture);
    }

    // Taken after the size, format and conversion checks, so a picture dropped by them leaves the
    // request standing. Clearing it before the callbacks run lets a request made inside one count
    // for the next picture.
    bool keyframe = std::exchange(wantKeyframe_, false);
    Ticks step = longestStep;
    // A pause of half a second advances the clock by 1/30 s, and equal or backward capture times
    // still advance it by 1/600 s.
    if (captureTime && lastCaptureTime_)
        step = std::clamp(std::chrono::duration_cast<Ticks>(*captureTime - *lastCaptureTime_), shortestStep,
                          longestStep);
    clock_ += step;
    // Stored even when empty, so the picture after one without a time also takes longestStep.
    lastCaptureTime_ = captureTime;

    lag::stamp("converted", microsFor(captureTime));
    auto encoded = session_->encode(*yuv, clock_.count(), keyframe, purpose);
    if (!encoded) return std::unexpected(Drop::encoderFailed);
    lag::stamp("encoded", microsFor(captureTime));
    handleOutput(*session_, *encoded, captureTime);
    return {};
}

void H264Encoder::handleOutput(X264Session& session, const H264::X264Sample& sample,
                               std::optional<TimePoint> captureTime) {
    // Copied first: asking for the headers reuses the encoder's output memory.
    bool key = H264::isKeyframe(sample);
    auto bytes = H264::avcc(sample);
    if (key) {
        auto headers = session.headers();
        auto sets = headers ? H264::parameterSets(*headers) : std::nullopt;
        auto format = sets ? H264::formatDescription(sets->first, sets->second) : std::nullopt;
        // The size comes from the parameter sets, not from width_ and height_, which may be odd. A
        // failure in any step of this chain leaves size empty; the frame is still delivered below.
        auto size = format ? H264::pictureSize(*format) : std::nullopt;
        if (size) {
            VideoConfig config{size->first, size->second, std::move(sets->first), std::move(sets->second)};
            if (config != lastConfig_) {
                // Remembered before the move below empties config. A key frame with the same
                // configuration then goes out without another onConfig.
                lastConfig_ = config;
                if (onConfig) onConfig(std::move(config));
            }
        } else {
            log("encoder").warn("a key frame came without usable parameter sets");
        }
    }
    if (bytes && onFrame) onFrame(VideoFrame{microsFor(captureTime), key, std::move(*bytes)});
}

}  // namespace mirl
