#pragma once
// The apps a device may ask this computer to open: the installed desktop entries that show in menus,
// with the default file manager always among them.
//
// Threads: any; it reads every desktop entry, so the host runs it off its own queue.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/wire/Records.h"
#include "platform/AppDirectory.h"

namespace mirl::InstalledApps {

struct App {
    AppInfo info;
    /// The desktop entry's file, through which the app is opened and its icon drawn.
    std::filesystem::path url;
    /// See `isTerminal`.
    bool isTerminal = false;
};

/// True for the terminal emulators and for every app that runs inside one: any of them gives a
/// shell, so they are listed and opened only while terminals are allowed.
bool isTerminal(const platform::DesktopApp& app);

/// Sorted by name as people read it, in the user's language, digits by their value.
std::vector<App> list(platform::AppDirectory& directory, bool includingTerminals,
                      const std::optional<std::string>& ownAppID);

}  // namespace mirl::InstalledApps
