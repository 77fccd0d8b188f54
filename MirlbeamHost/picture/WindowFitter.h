#pragma once
// Shapes a shared window for the device that shows it: gives it a size that suits the device's
// viewport, parks it on the invisible display out of the user's way, keeps it there while it is
// shared, and puts it back where it came from afterwards, also after a crash (the fitted windows are
// remembered in the user's settings until they are home).
//
// Threads: all state belongs to `Services::queue`; the public operations only post to it, except
// `returnAllNow`, which waits for it. The settle reads, placing attempts and display changes block
// that queue (never the caller) in fixed steps of the injected sleep.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "MirlbeamHost/picture/RetinaDisplay.h"
#include "kit/base/Geometry.h"
#include "kit/base/Queue.h"
#include "platform/Defaults.h"
#include "platform/Displays.h"
#include "platform/WindowServer.h"

namespace mirl {

class WindowFitter {
  public:
    struct Services {
        Queue& queue;  ///< "mirlbeam.fitter": all state, timers and delayed passes
        platform::WindowServer& windows;
        platform::Displays& displays;
        platform::Defaults& defaults;
        SleepFunction sleep;  ///< the 60 ms settle reads, the 0.7 s wait
        std::function<std::unique_ptr<Queue>(std::string name)> makeQueue;  ///< for kept dimming
    };

    /// A fitted window, as remembered until it is home again.
    struct Fitted {
        platform::WindowID windowID = 0;
        std::int32_t pid = 0;
        /// Where the window was before its first fit: where it goes back to.
        Rect original;
        /// Where the fitter last put it, as read back.
        Rect current;
        Size viewport;
        /// On the invisible display.
        bool parked = false;
        /// Parked, but pushed aside because another window is shown.
        bool stowed = false;
        /// How often the hold timer put it back since the last fit.
        std::int64_t corrections = 0;
        bool operator==(const Fitted&) const = default;
    };

    /// A window on its way back.
    struct Return {
        Fitted fitted;
        platform::WindowID element = 0;
        Rect target;
    };

    /// Kept free at the top of the screen a window is fitted on.
    static constexpr double topMargin = 40;
    /// How much of a stowed window stays on the invisible display, at its right edge.
    static constexpr double stowedVisible = 24;
    /// A window this close to where it is to go is not moved first.
    static constexpr double skipMoveWithin = 1;
    /// How much wider or taller than asked a window must be for the width rule to apply.
    static constexpr double widthRuleMargin = 2;
    /// Frames that differ by less than this in x, y, width and height agree.
    static constexpr double nearTolerance = 3;
    /// A settle read this close to the expected size is taken at once.
    static constexpr double settledWithin = 1;
    static constexpr int settleReads = 10;
    static constexpr Duration settleInterval = std::chrono::milliseconds(60);
    static constexpr int placeAttempts = 4;
    static constexpr Duration holdInterval = std::chrono::milliseconds(250);
    /// The hold timer puts a window back while it has been corrected this often or less.
    static constexpr std::int64_t lastCorrection = 9;
    static constexpr std::size_t mostDisplays = 16;
    /// Windows smaller than this are not remembered as homes.
    static constexpr double smallestHome = 100;
    /// When windows the new display pulled in are sent home again, after the first pass at once.
    static constexpr std::array<Duration, 2> displacedPasses = {std::chrono::seconds(1),
                                                                std::chrono::seconds(3)};
    /// When a window on its way back is checked on; the last check ends its way.
    static constexpr std::array<Duration, 4> returnChecks = {std::chrono::milliseconds(800),
                                                             std::chrono::seconds(2), std::chrono::seconds(4),
                                                             std::chrono::seconds(8)};
    /// The wait after removing the display before windows still on their way back are placed again.
    static constexpr Duration removalSettle = std::chrono::milliseconds(700);

    /// The settings key of the remembered windows, a JSON array of `Fitted` objects.
    static constexpr std::string_view recordKey = "fittedWindows";
    /// The record's JSON text: one object per window, keys as the fields, rectangles as
    /// [[x, y], [width, height]]. Nothing when a number is not finite.
    static std::optional<std::string> encodeRecord(const std::vector<Fitted>& windows);
    /// The windows of a record, the first of a repeated id winning. Fails on anything malformed.
    static std::expected<std::map<platform::WindowID, Fitted>, std::string> decodeRecord(
        std::string_view text);

    explicit WindowFitter(Services);
    WindowFitter(const WindowFitter&) = delete;
    WindowFitter& operator=(const WindowFitter&) = delete;
    ~WindowFitter();

    /// Fits (viewport) or returns (no viewport) the window; `done` runs on the fitter queue when finished.
    void show(platform::WindowID, std::int32_t pid, std::optional<Size> viewport, std::function<void()> done);
    void ensureDisplay();
    void returnAll(bool keepDisplay);
    void returnWindow(platform::WindowID);
    /// Returns the windows that an earlier run left fitted.
    void recover();
    /// Blocks the caller (never the fitter queue) until every window is returned and the display removed.
    void returnAllNow();
    const std::shared_ptr<RetinaDisplay>& retina() const;
    /// Whether this session lets windows be worked at all (not under XWayland); until told otherwise
    /// it does. Without, windows are never fitted and stay where they are.
    void setMayWorkWindows(bool may) { mayWorkWindows_ = may; }

  private:
    struct Home {
        std::int32_t pid = 0;
        Rect frame;
    };

    // Placing (WindowFitter.cpp).
    void showNow(platform::WindowID window, std::int32_t pid, std::optional<Size> viewport);
    void stowOthers(platform::WindowID shown);
    bool refit(platform::WindowID window, Size viewport);
    void fit(platform::WindowID window, std::int32_t pid, Size viewport);
    Rect screenArea(const Rect& frame);
    std::optional<Rect> settledFrame(platform::WindowID window, Size expected, bool force);
    bool place(platform::WindowID window, const Rect& target);
    static bool isNear(const Rect& a, const Rect& b);
    void startHoldTimer();
    void holdTimerFired();

    // The invisible display's life (WindowFitterDisplay.cpp).
    void createDisplayIfNeeded();
    void createDisplay();
    void removeDisplay();
    void sendDisplacedHome();
    std::map<platform::WindowID, Home> homeFrames();

    // Returning and the record (WindowFitterReturn.cpp).
    void returnFitted(platform::WindowID window);
    void returnAllFitted();
    void recheckReturn(platform::WindowID window, bool isLast);
    void placeReturn(const Return& back);
    bool hasArrived(const Return& back);
    void save();
    void recoverSaved();

    Services services_;
    std::shared_ptr<RetinaDisplay> retina_;
    std::map<platform::WindowID, Fitted> fitted_;
    std::map<platform::WindowID, Return> returning_;
    /// Windows fitted in this run, whose handle was found then.
    std::set<platform::WindowID> elements_;
    std::optional<RepeatingTimer> holdTimer_;
    /// Where ordinary windows were just before the invisible display was created.
    std::map<platform::WindowID, Home> homes_;
    std::atomic<bool> mayWorkWindows_ = true;
    Lifetime lifetime_;
};

}  // namespace mirl
