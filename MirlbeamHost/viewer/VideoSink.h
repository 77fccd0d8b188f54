#pragma once
// Shows the host's H.264 stream: takes configurations and frames from the network queue, decodes them
// on a thread of its own, and hands the newest picture to the main thread at once. Frames are dropped
// until a key frame follows every configuration and every decoder failure; the caller asks the host
// for a key frame whenever `enqueue` says so. A change of picture size keeps the old picture on screen
// until the first picture of the new size is ready; then the old one fades out over the new one.
//
// Threads: `configure`, `enqueue` and `setOnRecovery` on the network queue; everything else on the
// main queue given at construction. Decoding runs on a queue of the sink's own, never on either of
// those. A lock guards what the three share and is held only briefly, never while decoding.
//
// Failures: a frame the sink cannot take is dropped and, where only a key frame can repair the
// stream, answered with true from `enqueue`. When decoding falls behind, every frame is still decoded
// (each depends on the last) but only the newest picture reaches the main queue.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "kit/base/Clock.h"
#include "kit/base/Geometry.h"
#include "kit/base/PixelBuffer.h"
#include "kit/base/Queue.h"
#include "kit/wire/Records.h"
#include "platform/VideoDecoder.h"

namespace mirl {

class VideoSink {
  public:
    /// The pictures of an old size fade out over this long.
    static constexpr Duration fadeDuration = 120ms;
    /// Frames waiting for the decoder beyond this many are dropped, and a key frame is asked for.
    static constexpr std::size_t maxWaitingFrames = 30;

    VideoSink(Queue& main, platform::VideoDecoders& decoders);
    /// Decodes on `decode` instead of a thread of its own (for tests that run it by hand).
    VideoSink(Queue& main, platform::VideoDecoders& decoders, Queue& decode);
    ~VideoSink();
    VideoSink(const VideoSink&) = delete;
    VideoSink& operator=(const VideoSink&) = delete;

    // Network queue.
    /// A new stream configuration; every configuration waits for a key frame, even at the same size.
    void configure(const VideoConfig& config);
    /// Offers one encoded frame; true when the caller must ask the host for a key frame.
    bool enqueue(const VideoFrame& frame);
    /// One-shot: called once, on the network queue, after the next frame has been taken.
    void setOnRecovery(std::function<void()> action);

    // Main queue.
    /// Forgets the stream before another window is shown; the picture goes blank.
    void reset();
    /// The picture now on screen, in its own pixel size; nothing before the first one and after a
    /// reset.
    std::optional<PixelRef> snapshot() const;
    /// Pixel size of the picture now on screen; zero before the first and after a reset.
    Size videoSize() const;
    /// Called when the shown picture changes size (with zero on reset).
    std::function<void(Size)> layOut;
    /// Called whenever what should be on screen changes: a new picture, the end of a fade, a reset.
    std::function<void()> onPicture;

    /// The picture of the former size while it fades out over the shown one.
    struct Fading {
        PixelRef picture;
        double opacity = 0;  ///< From 1 when the new picture came, down to 0 after `fadeDuration`.
    };
    /// The fading picture at the main queue's clock's time; nothing when no fade runs.
    std::optional<Fading> fading() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace mirl
