#include "MirlbeamHost/picture/PictureCrop.h"

#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mirl {
namespace {

/// Coordinates are held within this many pixels of the frame's corner before they are rounded, so that
/// the arithmetic on them stays exact in 64 bits; no real rectangle comes near.
constexpr double farCoordinate = 1e12;
/// Black and colourless in limited-range Y'CbCr.
constexpr std::uint8_t blackLuma = 16;
constexpr std::uint8_t neutralChroma = 128;
/// Averages every source pixel when shrinking, which keeps thin text strokes; enlarging is bilinear.
constexpr auto scaleFilter = libyuv::kFilterBox;
constexpr int bgraBytesPerPixel = 4;

long long roundToPixel(double v) {
    return static_cast<long long>(std::floor(std::clamp(v, -farCoordinate, farCoordinate) + 0.5));
}

bool passesThrough(const PixelBuffer& source, int width, int height, const Rect& rect) {
    return width == source.width() && height == source.height() &&
           std::abs(rect.minX()) < PictureCrop::passThroughOrigin &&
           std::abs(rect.minY()) < PictureCrop::passThroughOrigin &&
           std::abs(rect.width - width) < PictureCrop::sameSize &&
           std::abs(rect.height - height) < PictureCrop::sameSize;
}

std::uint8_t* at(const Plane& plane, int x, int y, int bytesPerSample = 1) {
    return plane.data + std::ptrdiff_t(y) * plane.stride + std::ptrdiff_t(x) * bytesPerSample;
}

}  // namespace

/// Where one axis of the rectangle lands: the part of the source it covers and the part of the picture
/// that shows it.
struct PictureCrop::Span {
    int sourceStart = 0;
    int sourceExtent = 0;
    int pictureStart = 0;
    int pictureExtent = 0;  ///< 0 when the visible part is too thin to show.
    bool inside = true;     ///< The whole rectangle lies within the source on this axis.
};

std::optional<PictureCrop::Span> PictureCrop::span(double origin, double size, int output, int sourceSize) {
    if (!std::isfinite(origin) || !std::isfinite(size) || !(size > 0)) return std::nullopt;
    long long start = roundToPixel(origin);
    long long extent = std::abs(size - output) < sameSize ? output : roundToPixel(origin + size) - start;
    if (extent < 1) return std::nullopt;
    long long visibleStart = std::max(start, 0LL);
    long long visibleEnd = std::min(start + extent, static_cast<long long>(sourceSize));
    if (visibleEnd <= visibleStart) return std::nullopt;
    if (visibleStart == start && visibleEnd == start + extent)
        return Span{int(start), int(extent), 0, output, true};

    // Partly outside: only the visible part is drawn, at its place in the picture. Chroma comes in pairs
    // of pixels, so that place starts on an even pixel; unscaled, the source moves along with it.
    auto toPicture = [&](long long v) { return ((v - start) * output * 2 + extent) / (2 * extent); };
    long long pictureStart = toPicture(visibleStart);
    long long pictureEnd = toPicture(visibleEnd);
    if (pictureStart % 2 != 0) {
        ++pictureStart;
        if (extent == output) ++visibleStart;
    }
    if (pictureEnd <= pictureStart || visibleEnd <= visibleStart)
        return Span{int(visibleStart), 0, int(pictureStart), 0, false};
    return Span{int(visibleStart), int(visibleEnd - visibleStart), int(pictureStart),
                int(pictureEnd - pictureStart), false};
}

PixelBufferPool* PictureCrop::poolFor(std::optional<PixelBufferPool>& pool, std::size_t& retired,
                                      PixelFormat format, int width, int height) {
    if (pool && pool->width() == width && pool->height() == height) return &*pool;
    if (pool) retired += pool->created();
    pool = PixelBufferPool::make(format, width, height);
    return pool ? &*pool : nullptr;
}

std::optional<PixelRef> PictureCrop::crop(const PixelRef& source, int width, int height, const Rect& rect) {
    if (!source) return std::nullopt;
    if (passesThrough(*source, width, height, rect)) return source;
    if (source->format() != PixelFormat::bgra || width < 1 || height < 1 || width > PixelBuffer::maxSide ||
        height > PixelBuffer::maxSide)
        return std::nullopt;
    auto xs = span(rect.x, rect.width, width, source->width());
    auto ys = span(rect.y, rect.height, height, source->height());
    if (!xs || !ys) return std::nullopt;

    auto* pool = poolFor(pictures_, retired_, PixelFormat::i420, width, height);
    if (!pool) return std::nullopt;
    auto picture = pool->take();
    if (!picture) return std::nullopt;
    if (!xs->inside || !ys->inside) {
        auto y = (*picture)->plane(0), u = (*picture)->plane(1), v = (*picture)->plane(2);
        libyuv::I420Rect(y.data, y.stride, u.data, u.stride, v.data, v.stride, 0, 0, width, height, blackLuma,
                         neutralChroma, neutralChroma);
    }
    if (xs->pictureExtent > 0 && ys->pictureExtent > 0 &&
        !draw(*source, xs->sourceStart, ys->sourceStart, xs->sourceExtent, ys->sourceExtent, **picture,
              xs->pictureStart, ys->pictureStart, xs->pictureExtent, ys->pictureExtent))
        return std::nullopt;
    return picture;
}

bool PictureCrop::draw(const PixelBuffer& source, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                       const PixelBuffer& picture, int x, int y, int width, int height) {
    auto from = source.plane(0);
    const std::uint8_t* bgra = at(from, sourceX, sourceY, bgraBytesPerPixel);
    int bgraStride = from.stride;

    PixelRef scaled;
    if (sourceWidth != width || sourceHeight != height) {
        // Scaling first and converting after is the faster order: the scaler moves whole pixels, and the
        // conversion runs at the picture's size, which is the smaller one when shrinking.
        auto* pool = poolFor(scaled_, retired_, PixelFormat::bgra, picture.width(), picture.height());
        auto taken = pool ? pool->take() : std::nullopt;
        if (!taken) return false;
        scaled = std::move(*taken);
        auto into = scaled->plane(0);
        if (libyuv::ARGBScale(bgra, bgraStride, sourceWidth, sourceHeight, into.data, into.stride, width,
                              height, scaleFilter) != 0)
            return false;
        bgra = into.data;
        bgraStride = into.stride;
    }
    return toI420_.convert(bgra, bgraStride, picture, x, y, width, height);
}

std::size_t PictureCrop::buffersCreated() const {
    return retired_ + (pictures_ ? pictures_->created() : 0) + (scaled_ ? scaled_->created() : 0);
}

}  // namespace mirl
