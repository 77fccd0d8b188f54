#pragma once
// Where the remote window's picture goes in its view: fitted to the picture's aspect and centred, and
// placed so that the part of the picture that is the window fills the fitted area; and which point of
// the picture lies under a point of the view.
//
// Plain values; any thread. Sizes are in the view's points, y grows downwards.

#include <optional>

#include "kit/base/Geometry.h"
#include "kit/wire/Records.h"

namespace mirl {

struct PictureLayout {
    /// Corners of the fitted area when it shows the whole picture, in points.
    static constexpr double cornerRadius = 10;

    Rect content;  ///< The fitted, centred area the window fills.
    Rect picture;  ///< Where the whole picture lies; larger than `content` when the window is a part.
    PictureRect windowRect = PictureRect::full();
    /// The whole picture is shown: the area is clipped to rounded corners. A part is cut square.
    bool rounded = true;

    /// Nothing when the view or the picture has no area. A window rectangle that is empty, not a number
    /// or infinite stands for the whole picture.
    static std::optional<PictureLayout> make(Size bounds, Size video, PictureRect windowRect);

    /// The point of the picture (fractions from its top-left corner) under `p`. Unclamped: nothing
    /// outside the fitted area. Clamped: a point outside counts as the nearest point half a point
    /// inside the area's edges.
    std::optional<NormalizedPoint> map(Point p, bool clamped) const;
};

}  // namespace mirl
