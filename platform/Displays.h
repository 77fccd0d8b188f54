#pragma once
// The screens of the desktop: their bounds and gamma ramps, and the one extra screen the host adds
// while devices may share windows, where a shared window is shaped for the device out of the way.
//
// Coordinates are global points, as in `WindowServer.h`.
//
// Threads: any; each call is a few round trips to the server. Adding and removing the extra screen
// reconfigures the desktop and may block for a few hundred milliseconds. Failures are absent answers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Geometry.h"

namespace mirl::platform {

/// A screen's id; stable while the screen exists.
using DisplayID = std::uint32_t;

/// One screen's gamma transfer ramp: for each channel, the output for evenly spaced inputs from black
/// to white, as fractions of full output.
struct GammaRamp {
    std::vector<float> red;
    std::vector<float> green;
    std::vector<float> blue;
};

/// What the extra screen is made with.
struct VirtualDisplaySpec {
    std::string name;  ///< Also how a later run knows a screen that this one left behind.
    std::uint32_t vendor = 0;
    std::uint32_t product = 0;
    std::uint32_t serial = 0;
    int width = 0;  ///< Of its one mode, in points.
    int height = 0;
    double refreshHz = 60;
};

/// The extra screen: it exists as long as this object does. Destroying it first moves any window still
/// on it to a real screen, then removes the screen and everything made for it.
class VirtualDisplay {
  public:
    virtual ~VirtualDisplay() = default;
    virtual DisplayID id() const = 0;
};

class Displays {
  public:
    virtual ~Displays() = default;

    /// The screens that show something now, the extra one included, the main one first.
    virtual std::vector<DisplayID> online() = 0;
    virtual std::optional<DisplayID> mainDisplay() = 0;
    /// `VirtualDisplaySpec::vendor` for the extra screen; 0 for a screen that does not tell.
    virtual std::uint32_t vendor(DisplayID display) = 0;
    virtual bool isActive(DisplayID display) = 0;
    /// Nothing when the screen is gone or shows nothing.
    virtual std::optional<Rect> bounds(DisplayID display) = 0;
    /// Pixels per point of the screen.
    virtual double pixelsPerPoint(DisplayID display) = 0;

    /// Whether an extra screen can be added at all in this run. False when the server has no spare
    /// output, or when an earlier attempt in this run showed that apps would not treat it as a screen.
    virtual bool canAddVirtual() = 0;
    /// Adds the extra screen at the corner of the main screen; nothing when it cannot be added. The
    /// screen may take a moment to come online.
    virtual std::unique_ptr<VirtualDisplay> addVirtual(const VirtualDisplaySpec& spec) = 0;
    /// Removes an extra screen named `name` that an earlier run left behind (after a crash), windows on
    /// it moved to a real screen first. Nothing when there is none. Answers the windows that were on it,
    /// by the ids that `WindowServer` gives them.
    virtual std::vector<std::uint32_t> removeLeftover(const std::string& name) = 0;
    /// Moves a screen's top-left corner, for the rest of the session; false when refused. On X11 only
    /// the extra screen moves, and never left of or above the main screen: there are no negative
    /// coordinates.
    virtual bool setOrigin(DisplayID display, Point origin) = 0;

    /// The number of entries the screen's ramp takes; 0 when it has no ramp.
    virtual std::size_t gammaSize(DisplayID display) = 0;
    virtual std::optional<GammaRamp> gamma(DisplayID display) = 0;
    /// Sets the ramp; every channel must have `gammaSize` entries. False when refused.
    virtual bool setGamma(DisplayID display, const GammaRamp& ramp) = 0;
};

}  // namespace mirl::platform
