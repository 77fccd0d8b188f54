#pragma once
// Turns one captured frame into the picture that is encoded: it cuts the window's rectangle out of the
// frame and scales it to the stream's picture size, converting to I420 on the way, into buffers from a
// pool. A frame that already is the picture is handed on untouched.
//
// Threads: not safe for concurrent use. A window stream owns one and calls it on its capture queue.
// `crop` does bounded work and never blocks. Failures are an absent picture; nothing is logged.

#include <cstddef>
#include <optional>

#include "MirlbeamHost/picture/I420Conversion.h"
#include "kit/base/Geometry.h"
#include "kit/base/PixelBuffer.h"

namespace mirl {

class PictureCrop {
  public:
    /// A rectangle whose corner is nearer than this to the frame's, in pixels of the frame, counts as
    /// starting at the corner for the pass-through.
    static constexpr double passThroughOrigin = 0.6;
    /// A rectangle whose sides differ by less than this from the picture's, in pixels, counts as the
    /// picture's size: for the pass-through, and for cutting out the picture's size unscaled.
    static constexpr double sameSize = 1.6;

    /// The picture of `rect` of `source`, exactly `width` x `height` pixels.
    ///
    /// - When the source is the picture's size and `rect` covers it (origin within `passThroughOrigin`
    ///   of 0, sides within `sameSize` of the picture's), the answer is `source` itself, in whatever
    ///   format it is: no copy.
    /// - Otherwise the source must be BGRA, and the answer is a new I420 buffer from the crop's pool.
    ///   `rect` is in pixels of the source, from its top-left corner, and is rounded to whole pixels;
    ///   a side within `sameSize` of the picture's is cut out at the picture's size without scaling.
    ///   The part of `rect` that lies outside the source is black in the picture, so that the picture
    ///   keeps the geometry of `rect`.
    ///
    /// Nothing when `source` is empty, `width` or `height` is below 1 or above `PixelBuffer::maxSide`,
    /// `rect` is not finite, is empty or rounds to nothing, lies wholly outside the source, when a
    /// source that needs cutting is not BGRA, or when no buffer can be had.
    std::optional<PixelRef> crop(const PixelRef& source, int width, int height, const Rect& rect);

    /// Buffers the crop has allocated in all. Streaming at one picture size keeps the figure still once
    /// the pool holds as many pictures as are in use at a time.
    std::size_t buffersCreated() const;

  private:
    struct Span;
    static std::optional<Span> span(double origin, double size, int output, int sourceSize);
    bool draw(const PixelBuffer& source, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
              const PixelBuffer& picture, int x, int y, int width, int height);
    static PixelBufferPool* poolFor(std::optional<PixelBufferPool>& pool, std::size_t& retired,
                                    PixelFormat format, int width, int height);

    std::optional<PixelBufferPool> pictures_;  ///< I420, of the picture size.
    std::optional<PixelBufferPool>
        scaled_;               ///< BGRA, of the picture size: a scaled rectangle before conversion.
    std::size_t retired_ = 0;  ///< Buffers made by pools that were replaced.
    I420Converter toI420_;
};

}  // namespace mirl
