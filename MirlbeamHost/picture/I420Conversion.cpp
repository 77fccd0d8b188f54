/*
 * Converts BGRA to I420 with libyuv, whose ARGB is this byte order in memory, in one call or in
 * two halves run side by side.
 */
#include "MirlbeamHost/picture/I420Conversion.h"

#include <libyuv/convert_from_argb.h>

#include <cstddef>

namespace mirl {

bool I420Converter::convert(const std::uint8_t* bgra, int stride, const PixelBuffer& to, int x, int y,
                            int width, int height) {
    auto luma = to.plane(0), cb = to.plane(1), cr = to.plane(2);
    // `top` counts from the first source row, and y is added for the target. Chroma offsets are
    // halved, so an odd x or y + top would misplace the colour.
    auto rows = [&](int top, int count) {
        auto at = [](const Plane& plane, int column, int row) {
            return plane.data + std::ptrdiff_t(row) * plane.stride + column;
        };
        return libyuv::ARGBToI420(bgra + std::ptrdiff_t(top) * stride, stride, at(luma, x, y + top),
                                  luma.stride, at(cb, x / 2, (y + top) / 2), cb.stride,
                                  at(cr, x / 2, (y + top) / 2), cr.stride, width, count) == 0;
    };
    if (std::int64_t(width) * height < splitPixels) return rows(0, height);
    if (!lowerHalf_) lowerHalf_ = std::make_unique<HalfWorker>();
    // Chroma rows are halved; a split on an even row keeps each half's rows whole.
    const int middle = height / 4 * 2;
    bool upper = false, lower = false;
    lowerHalf_->split([&] { upper = rows(0, middle); }, [&] { lower = rows(middle, height - middle); });
    return upper && lower;
}

}  // namespace mirl
