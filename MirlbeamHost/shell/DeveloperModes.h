#pragma once
// The developer's modes of the command line, which look at another running app through the
// accessibility bus, print what they find and end the process:
//
//     --dump-menus APP_ID             the app's menu bar as a tree
//     --watch-caret APP_ID            its focused field, 14 times half a second apart
//     --dump-layout APP_ID [--deep]   the element trees of its windows
//     --try-sidebar APP_ID [--once]   its sidebar command, timed, twice (once with --once)
//
// Options are whole arguments; the first one present with a value wins. The three modes after the
// first need the app to be running; a mode that cannot run is passed over without a word.
//
// Threads: the main thread, before the application exists; the modes block it with their waits.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "MirlbeamHost/input/SidebarCommand.h"
#include "kit/base/Clock.h"
#include "platform/Accessibility.h"
#include "platform/InputPoster.h"
#include "platform/WindowServer.h"

namespace mirl {

struct DeveloperServices {
    platform::Accessibility& accessibility;
    platform::WindowServer& windows;
    platform::InputPoster& poster;
    SleepFunction sleep;
    const Clock& clock;
    /// The apps whose sidebar "--try-sidebar" toggles; only tests give another table.
    const SidebarCommand::Table& sidebarApps = SidebarCommand::table();
};

/// What the modes need, made only as far as a mode gets: one that is skipped for want of a value
/// connects to nothing, and one skipped because its app does not run has only looked at the windows.
/// Neither turns on the session's accessibility, which the services do while they live.
struct DeveloperDesktop {
    /// The windows, to find whether an app runs; nothing when the display can't be reached.
    std::function<platform::WindowServer*()> windows;
    /// Everything, once a mode runs; nothing when the desktop can't be reached (it said why).
    std::function<DeveloperServices*()> services;
};

/// The exit status of a mode that could not reach the desktop.
constexpr int unreachableDesktopStatus = 2;

/// Runs the mode that the arguments (the program's path first) ask for, printing to `out`, and gives
/// the process's exit status; nothing when no mode applies and the application should start.
std::optional<int> runDeveloperMode(const std::vector<std::string>& args, const DeveloperDesktop& desktop,
                                    std::ostream& out);

}  // namespace mirl
