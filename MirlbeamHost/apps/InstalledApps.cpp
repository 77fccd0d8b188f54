#include "MirlbeamHost/apps/InstalledApps.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "kit/base/Text.h"

namespace mirl::InstalledApps {

namespace {

/// Terminal emulators known by id; any entry in the TerminalEmulator category counts as well.
constexpr std::array<std::string_view, 8> terminalIDs = {
    "com.apple.Terminal", "com.googlecode.iterm2", "dev.warp.Warp-Stable", "org.alacritty",
    "co.zeit.hyper",      "org.gnome.Terminal",    "org.kde.konsole",      "xfce4-terminal",
};
constexpr std::string_view terminalCategory = "TerminalEmulator";

App appOf(const platform::DesktopApp& entry) {
    return App{AppInfo{Text(entry.id), Text(entry.name)}, entry.location, isTerminal(entry)};
}

}  // namespace

bool isTerminal(const platform::DesktopApp& app) {
    return app.runsInTerminal || std::ranges::find(terminalIDs, app.id) != terminalIDs.end() ||
           std::ranges::find(app.categories, terminalCategory) != app.categories.end();
}

std::vector<App> list(platform::AppDirectory& directory, bool includingTerminals,
                      const std::optional<std::string>& ownAppID) {
    // The directory already lists each id once, the first data folder winning; the map keeps that
    // rule should it ever list one twice.
    std::map<std::string, platform::DesktopApp> found;
    for (auto& entry : directory.installed()) {
        if (entry.isAgent) continue;
        found.try_emplace(entry.id, std::move(entry));
    }
    if (auto fileManager = directory.defaultFileManager()) found[fileManager->id] = *fileManager;
    if (ownAppID) found.erase(*ownAppID);

    std::vector<App> apps;
    for (const auto& [id, entry] : found) {
        auto app = appOf(entry);
        if (!includingTerminals && app.isTerminal) continue;
        apps.push_back(std::move(app));
    }
    std::ranges::sort(apps,
                      [](const App& a, const App& b) { return localizedLess(a.info.name, b.info.name); });
    return apps;
}

}  // namespace mirl::InstalledApps
