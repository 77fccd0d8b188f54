#pragma once
// The invisible display: an extra screen that exists while devices may share windows. The window
// fitter parks a shared window there, shaped for the device and out of the user's way, and window
// streams capture what lies on it.
//
// Threads: `create` and `remove` run on the fitter's queue only; `bounds`, `pixelsPerPoint` and
// `displayID` may be called from any thread (the capture queues read them) and take only a mutex.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "kit/base/Clock.h"
#include "kit/base/Geometry.h"
#include "platform/Defaults.h"
#include "platform/Displays.h"

namespace mirl {

class RetinaDisplay final {
  public:
    /// The name the desktop shows, and by which a later run knows a screen this one left behind.
    static constexpr std::string_view name = "Mirlbeam";
    /// Tells the program's own screen from the real ones.
    static constexpr std::uint32_t vendor = 0x4D48;
    static constexpr std::uint32_t product = 1;
    static constexpr std::uint32_t serial = 1;
    /// Its one mode, in points.
    static constexpr int widthPoints = 2440;
    static constexpr int heightPoints = 2440;
    static constexpr double refreshHz = 60;

    /// How often, and how far apart, `create` looks whether the new screen is online.
    static constexpr int onlineLooks = 40;
    static constexpr Duration onlineLookInterval = std::chrono::milliseconds(50);
    /// The desktop's settling time after the screen was first placed.
    static constexpr Duration placementPause = std::chrono::milliseconds(300);
    /// Set on the first creation that came online; the screen is placed only then, once per user.
    static constexpr std::string_view placedKey = "invisibleDisplayPlaced";
    /// Where the screen stood when it was last removed, "x,y" in global points. X11 forgets a screen's
    /// place with the screen, so a place the person chose in the desktop's arrangement is kept here.
    static constexpr std::string_view placeKey = "invisibleDisplayPlace";

    /// The screen's identity and mode, as the platform makes it.
    static platform::VirtualDisplaySpec spec();

    /// Removes a screen that an earlier run left behind.
    RetinaDisplay(platform::Displays& displays, platform::Defaults& defaults, SleepFunction sleep);

    /// The windows that lay on the screen an earlier run left behind, until this one took it away:
    /// nobody could reach them there since. Set once, before any thread but the maker's sees this.
    const std::set<std::uint32_t>& leftBehind() const { return leftBehind_; }

    /// The screen's rectangle in global points while it exists, is active and not empty.
    std::optional<Rect> bounds() const;
    /// X11 draws every screen at the desktop's one density, and so does this one.
    double pixelsPerPoint() const;
    std::optional<platform::DisplayID> displayID() const;

    /// Adds the screen and waits for it to come online; true when `bounds` answers afterwards. Blocks
    /// up to about 2 s, and 0.3 s more the first time for a user.
    bool create();
    /// Removes the screen, keeping where it stood; nothing when there is none.
    void remove();

  private:
    bool isOnlineLocked() const;
    /// The screen's bounds while it is online; nothing otherwise.
    std::optional<Rect> onlineBoundsLocked() const;
    void placeOnce();
    /// Puts the screen back where it stood when it was last removed, while that place still touches
    /// the main screen and covers no other.
    void placeAsBefore();

    platform::Displays& displays_;
    platform::Defaults& defaults_;
    SleepFunction sleep_;
    mutable std::mutex lock_;
    std::unique_ptr<platform::VirtualDisplay> display_;
    std::set<std::uint32_t> leftBehind_;
};

}  // namespace mirl
