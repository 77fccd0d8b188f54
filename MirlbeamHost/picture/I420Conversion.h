#pragma once
// The host's conversion of captured BGRA into the I420 that x264 takes (BT.601, limited range): a
// large picture in two halves at once, the lower one on a thread of the converter's own.
//
// Threads: one caller at a time; `convert` blocks until both halves are done.

#include <cstdint>
#include <memory>

#include "kit/base/HalfWorker.h"
#include "kit/base/PixelBuffer.h"

namespace mirl {

class I420Converter {
  public:
    /// Conversions of at least this many pixels are split; for smaller ones waking the second thread
    /// costs more than it saves.
    static constexpr std::int64_t splitPixels = 640LL * 480;

    /// Converts `width` x `height` BGRA pixels from `bgra`, rows `stride` bytes apart, into `to` with
    /// their top-left corner at (`x`, `y`), both even. False when libyuv refuses.
    bool convert(const std::uint8_t* bgra, int stride, const PixelBuffer& to, int x, int y, int width,
                 int height);

  private:
    std::unique_ptr<HalfWorker> lowerHalf_;  ///< Made with the first conversion large enough to split.
};

}  // namespace mirl
