#include "MirlbeamHost/viewer/PictureLayout.h"

#include <algorithm>
#include <cmath>

namespace mirl {
namespace {

/// Half a point: a clamped point stays inside the picture's last row and column.
constexpr double edgeInset = 0.5;

bool usable(PictureRect r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
           r.width > 0 && r.height > 0;
}

}  // namespace

std::optional<PictureLayout> PictureLayout::make(Size bounds, Size video, PictureRect windowRect) {
    if (!(video.width > 0) || !(video.height > 0) || !(bounds.width > 0) || !(bounds.height > 0))
        return std::nullopt;
    if (!std::isfinite(video.width) || !std::isfinite(video.height)) return std::nullopt;
    PictureLayout layout;
    layout.windowRect = usable(windowRect) ? windowRect : PictureRect::full();
    layout.rounded = layout.windowRect == PictureRect::full();
    double scale = std::min(bounds.width / video.width, bounds.height / video.height);
    Size fitted{video.width * scale, video.height * scale};
    layout.content = {(bounds.width - fitted.width) * 0.5, (bounds.height - fitted.height) * 0.5,
                      fitted.width, fitted.height};
    const auto& r = layout.windowRect;
    Size full{fitted.width / double(r.width), fitted.height / double(r.height)};
    layout.picture = {layout.content.x - double(r.x) * full.width,
                      layout.content.y - double(r.y) * full.height, full.width, full.height};
    return layout;
}

std::optional<NormalizedPoint> PictureLayout::map(Point p, bool clamped) const {
    double w = content.width, h = content.height;
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    double x = p.x - content.x, y = p.y - content.y;
    if (clamped) {
        x = std::clamp(x, 0.0, std::max(0.0, w - edgeInset));
        y = std::clamp(y, 0.0, std::max(0.0, h - edgeInset));
    } else if (!content.contains(p)) {
        return std::nullopt;
    }
    const auto& r = windowRect;
    return NormalizedPoint{float(x / w) * r.width + r.x, float(y / h) * r.height + r.y};
}

}  // namespace mirl
