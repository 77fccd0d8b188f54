/*
 * Decides which windows and running apps can be offered for sharing, and gets a chosen window onto
 * the screen. A window record passes the static filter first and, when it is off screen, a second
 * lookup that accepts it only if it is minimised or its app is hidden. Listing and bringing back
 * share that lookup, so they agree on which off-screen windows can be recovered. Opening an app
 * launches it and then polls the full listing until a matching window shows. The two permission
 * flags are the only state that changes after construction.
 */
#include "MirlbeamHost/picture/WindowCatalogue.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "MirlbeamHost/apps/WindowLookup.h"
#include "kit/base/Text.h"

namespace mirl {

namespace {

constexpr std::string_view desktopEntrySuffix = ".desktop";

/// Ordinal order of code points after canonical composition; UTF-8's byte order is code point order.
bool isBefore(std::string_view a, std::string_view b) {
    // Both sides are normalized so that an accented letter stored as one code point or as letter
    // plus mark sorts the same.
    return normalized(a) < normalized(b);
}

bool hasAppID(const std::optional<platform::WindowOwner>& owner, const std::string& appID) {
    return owner && sameCharacters(owner->appID, appID);
}

}  // namespace

bool WindowCatalogue::OwnProgram::owns(const platform::WindowOwner& owner) const {
    // Our toolkit sets no app id on our windows, so the id alone would miss every one of them. The X
    // server's own word on the process decides; the class that our toolkit gives every window covers
    // a process that the server counts in another pid namespace than ours.
    if (pid != 0 && owner.pid == pid) return true;
    if (!windowClass.empty() && owner.windowClass == windowClass) return true;
    return appID && sameCharacters(owner.appID, *appID);
}

// Only the process and the app id are compared here; the window class plays a part for window
// owners alone.
bool WindowCatalogue::OwnProgram::owns(const platform::RunningApp& app) const {
    if (pid != 0 && app.pid == pid) return true;
    return appID && app.appID && sameCharacters(*app.appID, *appID);
}

WindowCatalogue::WindowCatalogue(platform::WindowServer& windows, platform::AppDirectory& apps,
                                 OwnProgram own, SleepFunction sleep)
    : windows_(windows), apps_(apps), own_(std::move(own)), sleep_(std::move(sleep)) {}

bool WindowCatalogue::isShareable(const platform::WindowRecord& window, const OwnProgram& own) {
    // The owner test must come first, because the lines below dereference the owner.
    if (window.layer != 0 || !window.owner) return false;
    if (own.owns(*window.owner)) return false;
    if (window.owner->appName.empty()) return false;
    if (!window.title || window.title->empty()) return false;
    // The limit is inclusive: 120 x 120 passes, 119.5 x 800 does not.
    return window.frame.width >= smallestSide && window.frame.height >= smallestSide;
}

bool WindowCatalogue::areInWindowOrder(const platform::WindowRecord& a, const platform::WindowRecord& b) {
    // A window without an owner sorts under the empty name, ahead of the named ones.
    std::string_view nameA = a.owner ? std::string_view(a.owner->appName) : std::string_view();
    std::string_view nameB = b.owner ? std::string_view(b.owner->appName) : std::string_view();
    if (sameCharacters(nameA, nameB)) return isBefore(a.title.value_or(""), b.title.value_or(""));
    return isBefore(nameA, nameB);
}

bool WindowCatalogue::areInAppOrder(const platform::RunningApp& a, const platform::RunningApp& b) {
    return isBefore(a.name.value_or(""), b.name.value_or(""));
}

WindowInfo WindowCatalogue::windowInfo(const platform::WindowRecord& window) {
    WindowInfo info;
    info.id = window.id;
    info.appName = window.owner ? Text(window.owner->appName) : Text("Unknown");
    if (window.owner) info.bundleID = Text(window.owner->appID);
    info.title = Text(window.title.value_or(""));
    // Fractions are dropped, not rounded: a width of 799.6 is reported as 799.
    info.width = static_cast<std::int64_t>(std::trunc(window.frame.width));
    info.height = static_cast<std::int64_t>(std::trunc(window.frame.height));
    return info;
}

AppInfo WindowCatalogue::appInfo(const platform::RunningApp& app) {
    return {Text(app.appID.value_or("")), Text(app.name.value_or("App"))};
}

std::optional<platform::WindowID> WindowCatalogue::offscreenWindow(
    const platform::WindowRecord& window, const std::vector<platform::RunningApp>& running) const {
    // Without permission to work windows nothing counts as recoverable, which keeps minimised
    // windows out of the list and makes `bringBack` give up.
    if (!window.owner || !mayWork_) return std::nullopt;
    auto pid = window.owner->pid;
    auto found = axWindow(windows_, window.id, pid);
    // When the id leads to nothing, the window is looked up by its process, frame and title
    // instead.
    if (!found) found = axWindow(windows_, pid, window.frame, window.title);
    if (!found) return std::nullopt;
    auto app = std::ranges::find(running, pid, &platform::RunningApp::pid);
    bool hidden = app != running.end() && app->isHidden;
    // A process missing from `running` counts as not hidden, so the minimised flag decides. A
    // window off screen for any other reason yields nothing.
    if (hidden || axBool(windows_, WindowFlag::minimised, *found)) return found;
    return std::nullopt;
}

std::expected<WindowCatalogue::Shareable, std::string> WindowCatalogue::shareableWindows() const {
    if (!mayCapture_) return std::unexpected(std::string(captureRefused));
    auto all = windows_.windows();
    if (!all) return std::unexpected(all.error());
    auto running = windows_.runningApps();

    Shareable result;
    std::set<std::int32_t> shareablePids;
    for (const auto& window : *all) {
        if (!window.owner || !isShareable(window, own_)) continue;
        // Noted before the on-screen test, so that an app whose shareable windows all fail that
        // test can still be found below.
        shareablePids.insert(window.owner->pid);
        if (window.isOnScreen || offscreenWindow(window, running)) result.windows.push_back(window);
    }
    std::ranges::stable_sort(result.windows, areInWindowOrder);

    std::set<std::int32_t> listedPids;
    for (const auto& window : result.windows) {
        if (window.owner) listedPids.insert(window.owner->pid);
    }
    std::set<std::int32_t> unlisted;
    // `set_difference` needs sorted input, which `std::set` gives. With shareable {10, 20, 30} and
    // listed {10, 30}, 20 remains.
    std::ranges::set_difference(shareablePids, listedPids, std::inserter(unlisted, unlisted.end()));

    for (const auto& app : running) {
        if (!app.appID || own_.owns(app)) continue;
        if (!app.location || !app.location->string().ends_with(desktopEntrySuffix)) continue;
        if (listedPids.contains(app.pid)) continue;
        // An app that isn't regular is offered only if it owns a shareable window and none of its
        // windows made the list.
        if (app.policy != platform::RunningApp::Policy::regular && !unlisted.contains(app.pid)) continue;
        result.apps.push_back(app);
    }
    std::ranges::stable_sort(result.apps, areInAppOrder);
    return result;
}

bool WindowCatalogue::isOnScreen(platform::WindowID window) const {
    return windows_.isOnScreen(window);
}

bool WindowCatalogue::bringBack(const platform::WindowRecord& window) const {
    if (isOnScreen(window.id)) return true;
    auto offscreen = offscreenWindow(window, windows_.runningApps());
    if (!offscreen) return false;
    // X11 has no hidden apps to unhide: bringing the window back is all there is.
    windows_.unminimise(*offscreen);
    // Up to 30 looks with 100 ms after each, so a failure takes about 3 s.
    for (int checks = 1;; ++checks) {
        if (isOnScreen(window.id)) return true;
        sleep_(bringBackInterval);
        if (checks == bringBackChecks) return false;
    }
}

std::expected<std::optional<platform::WindowRecord>, std::string> WindowCatalogue::openApp(
    const std::string& appID, const std::filesystem::path& location,
    const std::function<bool()>& stillWanted) const {
    // Read before the launch; afterwards the new process could pass for one that was already
    // running and get the shorter wait.
    auto running = windows_.runningApps();
    bool wasRunning = std::ranges::any_of(
        running, [&](const auto& app) { return app.appID && sameCharacters(*app.appID, appID); });
    if (auto launched = apps_.launch(location); !launched) return std::unexpected(launched.error());

    // At 250 ms an attempt, 32 attempts make 8 s and 100 make 25 s, plus the time the listings
    // take.
    int attempts = wasRunning ? openAppAttemptsRunning : openAppAttemptsStarting;
    for (int attempt = 1;; ++attempt) {
        auto shareable = shareableWindows();
        if (!shareable) return std::unexpected(shareable.error());
        const platform::WindowRecord* best = nullptr;
        for (const auto& window : shareable->windows) {
            // The listing also holds minimised windows, so being on screen is checked again here.
            if (!hasAppID(window.owner, appID) || !isOnScreen(window.id)) continue;
            // Strictly larger, so among equal areas the first in window order wins.
            if (!best || window.frame.width * window.frame.height > best->frame.width * best->frame.height) {
                best = &window;
            }
        }
        // Returned as a copy, since `best` points into a listing that ends with this round.
        if (best) return *best;
        sleep_(openAppInterval);
        if (attempt == attempts || (stillWanted && !stillWanted())) return std::nullopt;
    }
}

}  // namespace mirl
