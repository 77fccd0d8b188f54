#include "MirlbeamHost/apps/InstalledApps.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string_view>

namespace mirl::InstalledApps {

namespace {

/// Terminal emulators known by id; any entry in the TerminalEmulator category counts as well.
constexpr std::array<std::string_view, 8> terminalIDs = {
    "com.apple.Terminal", "com.googlecode.iterm2", "dev.warp.Warp-Stable", "org.alacritty",
    "co.zeit.hyper",      "org.gnome.Terminal",    "org.kde.konsole",      "xfce4-terminal",
};
constexpr std::string_view terminalCategory = "TerminalEmulator";

/// Orders names as the user's locale does, "App 9" before "App 10". Falls back to plain byte order
/// when the locale has no collator.
class NameOrder {
  public:
    NameOrder() {
        UErrorCode status = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status)) {
            collator_.reset();
            return;
        }
        collator_->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }

    bool operator()(const App& a, const App& b) const {
        if (!collator_) return a.info.name.str() < b.info.name.str();
        UErrorCode status = U_ZERO_ERROR;
        auto order =
            collator_->compareUTF8(icu::StringPiece(a.info.name.data(), int32_t(a.info.name.size())),
                                   icu::StringPiece(b.info.name.data(), int32_t(b.info.name.size())), status);
        return U_SUCCESS(status) && order == UCOL_LESS;
    }

  private:
    std::shared_ptr<icu::Collator> collator_;
};

App appOf(const platform::DesktopApp& entry) {
    return App{AppInfo{Text(entry.id), Text(entry.name)}, entry.location};
}

}  // namespace

bool isTerminal(const platform::DesktopApp& app) {
    return std::ranges::find(terminalIDs, app.id) != terminalIDs.end() ||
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
        if (!includingTerminals && isTerminal(entry)) continue;
        apps.push_back(appOf(entry));
    }
    std::ranges::sort(apps, NameOrder());
    return apps;
}

}  // namespace mirl::InstalledApps
