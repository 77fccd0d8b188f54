/*
 * Works out a capture's pixel sizes from a window's size in points, then finds the window again
 * inside each delivered frame. The sizing functions hold no state. cropRect turns the frame's
 * reported content back into a surface in points, lets surfaceOrigin place that surface on the
 * desktop, and remembers the resulting rectangle in layout_ until the frame geometry changes or it
 * is forgotten.
 */
#include "MirlbeamHost/picture/CaptureGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirl {
namespace CaptureSizing {

int even(double v) {
    constexpr double largest = std::numeric_limits<int>::max();
    // NaN is replaced first because clamp would pass it through, and converting NaN or an
    // out-of-range double to int is undefined. For example, 7.9 becomes 7 and then 6.
    double whole = std::trunc(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, largest));
    auto side = static_cast<int>(whole);
    return side < 3 ? smallestSide : side & ~1;
}

double captureScale(const Rect& window, const std::optional<InvisibleDisplay>& invisibleDisplay,
                    double homeScale) {
    if (invisibleDisplay && invisibleDisplay->bounds.contains({window.midX(), window.midY()}))
        return invisibleDisplay->pixelsPerPoint;
    return homeScale;
}

Configuration configure(Size window, double scale, bool includeChildWindows, double maxDimension) {
    double margin = includeChildWindows ? childWindowMargin : 0;
    double w = window.width, h = window.height;
    // A factor scales both sides, so the pixel ratio goes under a square root. The budget counts
    // the window alone, while the side limit below includes the margin. At scale 2 without a
    // margin, 2560 x 1600 gives 1.5 for both limits and a 3840 x 2400 capture. The floor of 1.0
    // keeps an empty window from dividing by zero.
    double budget = std::sqrt(windowPixelBudget / std::max(1.0, w * h));
    double side = maxDimension / std::max(1.0, std::max(w + margin, h + margin));
    double f = std::min({budget, side, scale});
    return {even((w + margin) * f), even((h + margin) * f), even(w * f), even(h * f), f};
}

}  // namespace CaptureSizing

namespace {

bool near(Size a, Size b) {
    return std::abs(a.width - b.width) < CropGeometry::tolerance &&
           std::abs(a.height - b.height) < CropGeometry::tolerance;
}

}  // namespace

std::optional<Point> CropGeometry::surfaceOrigin(std::uint32_t number, std::int32_t pid, Size surface,
                                                 const Rect& frame, const OnScreenList& onScreen) {
    if (near(frame.size(), surface)) return frame.origin();
    if (!onScreen) return std::nullopt;

    // The window's own child windows, which the capture draws with it: the same process's windows that
    // fit within the surface together with the window.
    std::vector<Rect> candidates;
    for (const auto& other : onScreen()) {
        if (other.number == number || other.pid != pid || !other.bounds) continue;
        Rect both = other.bounds->united(frame);
        // A union larger than the surface cannot be what was captured, so that window is left out.
        if (both.width < surface.width + tolerance && both.height < surface.height + tolerance)
            candidates.push_back(*other.bounds);
    }
    // Each candidate is tried alone before all of them together. A frame at (100, 100) of 800 x
    // 600 with a menu at (60, 120) of 200 x 300 unites to 840 x 600 from (60, 100), which is the
    // origin if the surface has that size.
    for (const auto& candidate : candidates) {
        Rect both = candidate.united(frame);
        if (near(both.size(), surface)) return both.origin();
    }
    Rect all = frame;
    for (const auto& candidate : candidates) all = all.united(candidate);
    if (near(all.size(), surface)) return all.origin();
    return std::nullopt;
}

std::optional<Rect> CropGeometry::cropRect(const FrameInfo& info, int width, int height,
                                           const Window& window) {
    Rect whole{0, 0, double(width), double(height)};
    // Written as a negated comparison so that a NaN scale is turned away as well as zero and
    // negative ones.
    if (!info.content || !info.contentScale || !info.scaleFactor || !(*info.contentScale > 0) ||
        !(*info.scaleFactor > 0))
        return whole;
    Layout key{{double(width), double(height)}, *info.content, *info.scaleFactor, *info.contentScale};
    if (layout_ && layout_->first == key) return layout_->second;

    auto frame = window.frame ? window.frame() : std::nullopt;
    if (!frame || frame->size() != window.capturedSize) return std::nullopt;
    Size surface{info.content->width / *info.contentScale, info.content->height / *info.contentScale};
    auto origin = surfaceOrigin(window.number, window.pid, surface, *frame, window.onScreen);
    if (!origin) return std::nullopt;

    // Pixels per point of the frame. With a content scale of 0.5 and a scale factor of 2, k is 1,
    // so a window 40 points right of the surface's origin starts 40 pixels into the content.
    double k = *info.contentScale * *info.scaleFactor;
    Rect rect{info.content->minX() * *info.scaleFactor + (frame->minX() - origin->x) * k,
              info.content->minY() * *info.scaleFactor + (frame->minY() - origin->y) * k, frame->width * k,
              frame->height * k};
    // Reached only on success, so a frame that got nothing leaves no entry and the next one looks
    // again.
    layout_ = std::pair{key, rect};
    return rect;
}

}  // namespace mirl
