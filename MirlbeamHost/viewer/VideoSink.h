#pragma once
// Shows the host's H.264 stream: takes configurations and frames from the network queue, decodes them
// on a thread of its own, and hands the newest picture to the main thread at once. Frames are dropped
// until a key frame follows every configuration and every decoder failure; the caller asks the host
// for a key frame whenever `enqueue` says so. A change of picture size keeps the old picture on screen
// until the first picture of the new size is ready, which then fades in over it.
//
// Threads: `configure`, `enqueue` and `setOnRecovery` on the network queue; everything else on the
// main queue given at construction. A lock guards what both sides touch and is held only briefly.

#include <functional>
#include <memory>
#include <optional>

#include "kit/base/Geometry.h"
#include "kit/base/PixelBuffer.h"
#include "kit/base/Queue.h"
#include "kit/wire/Records.h"
#include "platform/VideoDecoder.h"

namespace mirl {

class VideoSink {
  public:
    VideoSink(Queue& main, platform::VideoDecoders& decoders);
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

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace mirl
