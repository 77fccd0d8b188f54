// What the viewer keeps per host between visits: its tabs and its apps, in the user's settings under
// the host's identifier.

#include <algorithm>

#include "MirlbeamHost/viewer/NameOrder.h"
#include "MirlbeamHost/viewer/Session.h"

namespace mirl {

// Loads a host's tabs and apps from the settings into the model, and writes them back as they
// change. Both directions use the same "tabs." and "apps." keys with the host's id, so the save
// methods do nothing until a host is selected. Tab ids are not stored: each restored tab gets a
// fresh one from nextTab_. Saving tabs ends in sendTabList, which keeps the host's copy of the
// list in step with the stored one.
void Session::selectHost(const std::string& hostID) {
    set(m_.hostID, std::optional(hostID), Property::hostID);

    std::vector<MirlTab::Saved> saved;
    if (auto text = s_.defaults.string("tabs." + hostID)) {
        auto value = json::Value::parse(*text, nullptr, false);
        try {
            // Text that yields something other than a list ends the same way as a bad entry: a
            // ReadError, then no saved tabs.
            if (!value.is_array()) throw json::ReadError("not a list");
            for (const auto& entry : value) saved.push_back(MirlTab::Saved::fromJson(entry));
        } catch (const json::ReadError&) {
            saved.clear();  // One bad entry loses the list, not the visit.
        }
    }
    std::vector<MirlTab> tabs;
    std::optional<TabID> active;
    for (const auto& entry : saved) {
        MirlTab tab;
        if (entry.terminalID) {
            tab = makeTerminalTab(entry.title);
            // The stored id replaces the new screen's own, so showTerminal asks the host for the
            // same terminal as before.
            tab.terminal->id = *entry.terminalID;
        } else {
            tab = {++nextTab_,     entry.appName, entry.bundleID, entry.title,
                   entry.windowID, std::nullopt,  nullptr};
        }
        // The first entry marked active wins if several are; with none marked, the first tab is
        // taken below.
        if (entry.isActive && !active) active = tab.id;
        tabs.push_back(std::move(tab));
    }
    if (!active && !tabs.empty()) active = tabs.front().id;
    setTabs(std::move(tabs));
    setActiveTabID(active);

    std::vector<AppInfo> known;
    if (auto text = s_.defaults.string("apps." + hostID))
        known = json::read<std::vector<AppInfo>>(*text).value_or(known);
    set(m_.knownApps, std::move(known), Property::knownApps);

    // Icons already in the model stay; the cache only fills gaps.
    auto icons = m_.icons;
    for (const auto& app : m_.knownApps)
        if (!icons.contains(app.bundleID.str()))
            if (auto icon = iconCache_.load(app.bundleID.str()))
                icons.emplace(app.bundleID.str(), std::move(*icon));
    set(m_.icons, std::move(icons), Property::icons);
}

void Session::saveTabs() {
    if (!m_.hostID) return;
    json::Value list = json::Value::array();
    for (const auto& tab : m_.tabs) {
        bool hasTerminal = tab.isTerminal() && tab.terminal->id != 0;
        // A terminal whose id is still 0 can't be found again later, so it is left out until
        // terminalShown gives it an id and saves.
        if (!tab.bundleID && !hasTerminal) continue;
        MirlTab::Saved saved{tab.appName,
                             tab.bundleID,
                             tab.title,
                             tab.windowID,
                             hasTerminal ? std::optional(tab.terminal->id) : std::nullopt,
                             tab.id == m_.activeTabID};
        list.push_back(saved.toJson());
    }
    s_.defaults.setString("tabs." + *m_.hostID, json::dump(list));
    sendTabList();
}

void Session::saveKnownApps() {
    std::vector<AppInfo> apps;
    // One entry per bundle id, the last one put winning. Windowless apps go in after the windows,
    // so their name replaces the one taken from a window.
    auto put = [&](AppInfo app) {
        auto it = std::find_if(apps.begin(), apps.end(),
                               [&](const AppInfo& a) { return a.bundleID == app.bundleID; });
        if (it != apps.end()) {
            *it = std::move(app);
        } else {
            apps.push_back(std::move(app));
        }
    };
    for (const auto& w : m_.windows)
        if (w.bundleID && !w.bundleID->empty()) put({*w.bundleID, w.appName});
    for (const auto& a : m_.windowlessApps) put(a);
    sortByName(apps);
    // Compared after sorting, so a mere change in window order writes nothing.
    if (apps == m_.knownApps || !m_.hostID) return;
    s_.defaults.setString("apps." + *m_.hostID, json::write(apps));
    set(m_.knownApps, std::move(apps), Property::knownApps);
}

}  // namespace mirl
