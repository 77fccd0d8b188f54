#pragma once
// Which windows a device may share, and which running apps it may open without one; a window's
// frame and on-screen state; bringing a minimised window back; and opening an app until its window
// shows. Every call takes a fresh look at the desktop and nothing is kept between calls.
//
// Threads: any. `bringBack` and `openApp` wait in fixed steps through the injected sleep and block
// their caller meanwhile; the others take a few round trips to the window server.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Clock.h"
#include "kit/wire/Records.h"
#include "platform/AppDirectory.h"
#include "platform/WindowServer.h"

namespace mirl {

class WindowCatalogue {
  public:
    /// What tells this program's own windows, whatever toolkit draws them: none is ever offered.
    struct OwnProgram {
        /// Its app id; nothing when it has none.
        std::optional<std::string> appID{};
        /// Its process, as the window server reports each window's owner; 0 when unknown.
        std::int32_t pid = 0;
        /// The class half of the `WM_CLASS` its toolkit gives every window; empty when unknown.
        std::string windowClass{};

        bool owns(const platform::WindowOwner& owner) const;
        bool owns(const platform::RunningApp& app) const;
    };

    struct Shareable {
        /// On screen, or minimised: sorted by app name, then title.
        std::vector<platform::WindowRecord> windows;
        /// Running apps with no listed window, sorted by name.
        std::vector<platform::RunningApp> apps;
    };

    /// Windows smaller than this in either direction are not offered.
    static constexpr double smallestSide = 120;
    static constexpr Duration bringBackInterval = std::chrono::milliseconds(100);
    static constexpr int bringBackChecks = 30;
    static constexpr Duration openAppInterval = std::chrono::milliseconds(250);
    static constexpr int openAppAttemptsRunning = 32;
    static constexpr int openAppAttemptsStarting = 100;

    WindowCatalogue(platform::WindowServer& windows, platform::AppDirectory& apps, OwnProgram own,
                    SleepFunction sleep);

    static bool isShareable(const platform::WindowRecord& window, const OwnProgram& own);
    static bool areInWindowOrder(const platform::WindowRecord& a, const platform::WindowRecord& b);
    static bool areInAppOrder(const platform::RunningApp& a, const platform::RunningApp& b);
    static WindowInfo windowInfo(const platform::WindowRecord& window);
    /// A running app as the device is told of it: its id (empty without one) and its name, or "App".
    static AppInfo appInfo(const platform::RunningApp& app);

    /// Whether this session lets windows be captured, and worked (bringing a minimised one back); until
    /// told otherwise it does. Neither holds under XWayland.
    void setPermissions(bool mayCapture, bool mayWork) {
        mayCapture_ = mayCapture;
        mayWork_ = mayWork;
    }
    static constexpr const char* captureRefused = "Windows can't be captured in this session.";

    /// Fails with the window server's sentence when the windows cannot be read, and with
    /// `captureRefused` when they may not be captured. Minimised windows are listed only when windows
    /// may be worked.
    std::expected<Shareable, std::string> shareableWindows() const;
    bool isOnScreen(platform::WindowID window) const;
    /// Un-minimises the window; true once it is on screen. Blocks up to about 3 s.
    bool bringBack(const platform::WindowRecord& window) const;
    /// Launches (AppDirectory::launch) and waits for the app's largest on-screen window; blocks up to
    /// about 8 s (was running) or 25 s, or until `stillWanted` says no. Nothing when no window showed
    /// in that time; fails with the launch's or the window server's sentence.
    std::expected<std::optional<platform::WindowRecord>, std::string> openApp(
        const std::string& appID, const std::filesystem::path& location,
        const std::function<bool()>& stillWanted = {}) const;

  private:
    /// The window when it is off screen because it is minimised or its app hidden.
    std::optional<platform::WindowID> offscreenWindow(const platform::WindowRecord& window,
                                                      const std::vector<platform::RunningApp>& running) const;

    platform::WindowServer& windows_;
    platform::AppDirectory& apps_;
    OwnProgram own_;
    SleepFunction sleep_;
    std::atomic<bool> mayCapture_ = true;
    std::atomic<bool> mayWork_ = true;
};

}  // namespace mirl
