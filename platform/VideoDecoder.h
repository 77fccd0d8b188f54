#pragma once
// Turns an H.264 stream into pictures: parameter sets first, then the frames as they arrive, each
// shown as soon as it is decoded (no reordering, no B-frames are expected).
//
// Threads: one at a time; `decode` blocks for the decoding of one frame. A decoder may be made and
// destroyed on any thread.
//
// Failures are values: a stream the decoder cannot follow reports `failed`, after which it wants a
// key frame (the caller asks the host for one) and drops nothing else by itself.

#include <cstdint>
#include <memory>
#include <optional>

#include "kit/base/Bytes.h"
#include "kit/base/PixelBuffer.h"

namespace mirl::platform {

class VideoDecoder {
  public:
    struct Decoded {
        enum class Status { picture, nothingYet, failed };
        Status status = Status::nothingYet;
        /// The picture in BGRA at the stream's size, for `picture`.
        std::optional<PixelRef> picture;
        /// The picture's presentation time in microseconds, as its frame carried it.
        std::uint64_t ptsMicros = 0;
    };

    virtual ~VideoDecoder() = default;
    /// Starts a new stream with these parameter sets (each a NAL unit without start code); false when
    /// they are unusable, and then every frame fails until a usable configuration comes.
    virtual bool configure(ByteView sps, ByteView pps) = 0;
    /// One frame's NAL units, each behind its length in 4 big-endian bytes, shown at `ptsMicros`.
    virtual Decoded decode(ByteView avcc, std::uint64_t ptsMicros) = 0;
    /// Drops what is buffered; the next frame must be a key frame.
    virtual void flush() = 0;
};

/// Makes decoders; the program's one is real, tests pass their own.
class VideoDecoders {
  public:
    virtual ~VideoDecoders() = default;
    virtual std::unique_ptr<VideoDecoder> make() = 0;
};

}  // namespace mirl::platform
