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

/// Runs the mode that the arguments (the program's path first) ask for, printing to `out`, and gives
/// the process's exit status; nothing when no mode applies and the application should start.
std::optional<int> runDeveloperMode(const std::vector<std::string>& args, DeveloperServices& services,
                                    std::ostream& out);

}  // namespace mirl
