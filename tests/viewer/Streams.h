#pragma once
// Real H.264 streams from the host's own encoder, for the decoder's tests, fuzz seeds and benches.

#include <vector>

#include "kit/wire/Records.h"

namespace mirl::test {

struct Stream {
    VideoConfig config;
    std::vector<VideoFrame> frames;  ///< A key frame first, then the rest.
};

/// `count` frames of dense text at `width` x `height`, scrolling up `scrollPerFrame` pixels a frame.
Stream textStream(int width, int height, int count, int scrollPerFrame = 3);

/// The frame with bytes of its last NAL unit (its slice data) flipped, the lengths left intact.
VideoFrame damagedSlice(VideoFrame frame);

}  // namespace mirl::test
