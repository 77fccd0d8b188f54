#pragma once
// The two geometric rules of a window stream: how large the capture of a window is made (its scale, the
// capture surface with a margin for the window's child windows, and the picture size handed to the
// encoder), and where the window's own pixels lie inside each captured frame.
//
// Plain values and functions: the stream calls them on its capture queue, and what they need from the
// window server comes in as arguments or as lookups that are asked only when the answer needs them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "kit/base/Geometry.h"
#include "platform/WindowCapture.h"
#include "platform/WindowServer.h"

namespace mirl {

namespace CaptureSizing {

/// Added to the window's width and to its height, in points, so that child windows that reach past the
/// window (menus, sheets) are captured too.
inline constexpr double childWindowMargin = 160;
/// The most pixels the window itself may take in the capture: 3840 x 2400.
inline constexpr double windowPixelBudget = 9'216'000;
/// The longest side of the capture surface in pixels, margin included.
inline constexpr double longestSide = 3840;
/// The smallest side of a capture or a picture, in pixels.
inline constexpr int smallestSide = 2;
/// The capture delivers at most 60 frames a second and keeps at most 5 in flight.
inline constexpr auto shortestFrameInterval = std::chrono::duration<std::int64_t, std::ratio<1, 60>>(1);
inline constexpr int framesInFlight = 5;

/// `v` truncated toward zero, then 2 when that is below 3, else the even number at or below it.
int even(double v);

/// The invisible display as the capture sees it: its bounds in global points and the pixels per point
/// a window on it is drawn at.
struct InvisibleDisplay {
    Rect bounds;
    double pixelsPerPoint = 1;
};

/// Pixels per point to capture a window at: the invisible display's when it is known and holds the
/// centre of `window` (global points), else `homeScale`, the scale of the window's own screen.
double captureScale(const Rect& window, const std::optional<InvisibleDisplay>& invisibleDisplay,
                    double homeScale);

/// What a capture is set up with.
struct Configuration {
    int width = 0;  ///< Of the capture surface, in pixels.
    int height = 0;
    int pictureWidth = 0;  ///< Of every picture handed to the encoder, in pixels.
    int pictureHeight = 0;
    double factor = 0;  ///< Pixels per point actually used: the scale within the size limits.
    bool operator==(const Configuration&) const = default;
};

/// The capture of a window of `window` points at `scale` pixels per point, with the child-window margin
/// or without. The factor is the smallest of `scale`, the factor at which the window fills the pixel
/// budget, and the factor at which the surface's longest side is `maxDimension`.
Configuration configure(Size window, double scale, bool includeChildWindows,
                        double maxDimension = longestSide);

}  // namespace CaptureSizing

using platform::FrameInfo;
using platform::OnScreenWindow;

/// The window server's on-screen windows, front to back; asked only when it is needed.
using OnScreenList = std::function<std::vector<OnScreenWindow>()>;

/// The window's pixels inside captured frames, remembered for the frame geometry they were found for.
/// One per stream, used on its capture queue.
class CropGeometry {
  public:
    /// Two frame rectangles match within this many points.
    static constexpr double tolerance = 3;

    /// The geometry a crop rectangle is remembered under; fields compare exactly.
    struct Layout {
        Size surface;  ///< Of the frame, in pixels.
        Rect content;
        double pixelsPerPoint = 0;
        double contentScale = 0;
        bool operator==(const Layout&) const = default;
    };

    /// The window being captured, and how to ask the window server about it.
    struct Window {
        std::uint32_t number = 0;
        std::int32_t pid = 0;
        Size capturedSize;  ///< The window's size in points when the capture was configured.
        std::function<std::optional<Rect>()>
            frame;  ///< Its current frame in global points; nothing when gone.
        OnScreenList onScreen;
    };

    /// The window's rectangle in pixels of a frame of `width` x `height`, from its top-left corner.
    /// The whole frame when `info` does not tell where the window is. Nothing when the window is gone,
    /// its size is no longer `capturedSize` (the capture has not followed a resize yet), or its place
    /// in the surface cannot be found. A frame of a geometry seen before gets the rectangle found then,
    /// without asking the window server.
    std::optional<Rect> cropRect(const FrameInfo& info, int width, int height, const Window& window);

    /// Forgets the remembered rectangle, as after a new capture configuration.
    void forget() { layout_.reset(); }

    /// The top-left corner in global points of what the capture drew for the window, child windows
    /// included, whose surface is `surface` points and whose own frame is `frame`; nothing when no
    /// combination of the window with the same process's on-screen windows matches the surface.
    static std::optional<Point> surfaceOrigin(std::uint32_t number, std::int32_t pid, Size surface,
                                              const Rect& frame, const OnScreenList& onScreen);

  private:
    std::optional<std::pair<Layout, Rect>> layout_;
};

}  // namespace mirl
