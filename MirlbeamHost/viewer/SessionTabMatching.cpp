// Tabs against the host's lists: matching saved tabs with the host's windows when a connection
// starts, the tab effects of the host's messages, and the tab list the host is told.

#include <algorithm>
#include <set>

#include "MirlbeamHost/viewer/Session.h"

namespace mirl {
namespace {

/// Two optional bundle ids agree when both are absent or both are the same text.
bool sameApp(const std::optional<Text>& a, const std::optional<Text>& b) {
    return a == b;
}

}  // namespace

// Takes in a new window list. The list that arrives while the phase is Connecting completes the
// connection through didConnect; later ones only reconcile the tabs. Titles are refreshed first,
// by window id alone.
void Session::windowListArrived(std::vector<WindowInfo> windows) {
    set(m_.windows, std::move(windows), Property::windows);
    auto tabs = m_.tabs;
    bool changed = false;
    for (auto& tab : tabs) {
        if (!tab.windowID) continue;
        auto it = std::find_if(m_.windows.begin(), m_.windows.end(),
                               [&](const WindowInfo& w) { return w.id == *tab.windowID; });
        if (it != m_.windows.end() && !(tab.title == it->title)) {
            tab.title = it->title;
            changed = true;
        }
    }
    // The edits were made in a copy, which is published only if a title really differs.
    if (changed) setTabs(std::move(tabs));
    refreshIcons();
    saveKnownApps();
    if (m_.phase.is<Phase::Connecting>()) {
        didConnect();
    } else {
        reconcileTabs(false);
    }
}

// Turns a fresh connection into a usable session. The order matters: tabs the host can no longer
// serve go first, then an active tab is chosen from those left, and only then is it opened.
void Session::didConnect() {
    set(m_.isResuming, false, Property::isResuming);
    set(m_.resumeAttempts, 0, Property::resumeAttempts);
    setLastError(std::nullopt);
    // Kept under "resume" until clearResume removes it. Either field is left out when unknown.
    auto record = json::Value::object();
    if (m_.hostID) record["id"] = *m_.hostID;
    if (m_.target && m_.target->address) record["address"] = *m_.target->address;
    s_.defaults.setString("resume", json::dump(record));

    auto tabs = m_.tabs;
    // A terminal tab stays only if the host still lists its id. Window and app tabs are judged by
    // reconcileTabs.
    std::erase_if(tabs, [&](const MirlTab& tab) {
        if (!tab.isTerminal()) return false;
        return std::none_of(m_.terminals.terminals.begin(), m_.terminals.terminals.end(),
                            [&](const TerminalInfo& t) { return t.id == tab.terminal->id; });
    });
    if (tabs.size() != m_.tabs.size()) setTabs(std::move(tabs));
    reconcileTabs(true);
    // The active tab may be among those just removed; the first one left takes over, or none.
    if (!activeTab()) setActiveTabID(m_.tabs.empty() ? std::nullopt : std::optional(m_.tabs.front().id));
    if (!m_.activeTabID) {
        // The phase is set before saving because sendTabList, at the end of saveTabs, checks it.
        // The other branch needs no save, since openTab does its own.
        setPhase({Phase::ChoosingWindow{}});
        saveTabs();
    } else {
        openTab(*m_.activeTabID);
    }
    checkPrivacy();
}

// Ties tabs to the host's current windows. A tab keeps its window, else takes an unclaimed one of
// the same app, else stands for the app without a window. With isFirst, a tab that finds none of
// these is removed; later on it is left alone.
void Session::reconcileTabs(bool isFirst) {
    // Filled before any tab is matched, so an early tab can't take a window that a later one
    // holds. With windows 7 and 9 of one app, a first tab without a window and a second tab on 7,
    // the first gets 9.
    std::set<std::uint32_t> claimed;
    for (const auto& w : m_.windows)
        for (const auto& tab : m_.tabs)
            if (tab.windowID == w.id && sameApp(tab.bundleID, w.bundleID)) claimed.insert(w.id);
    std::set<std::string> claimedApps;
    std::set<TabID> doomed;
    auto tabs = m_.tabs;
    bool changed = false;
    for (auto& tab : tabs) {
        if (tab.isTerminal() || (tab.windowID && claimed.contains(*tab.windowID))) continue;
        // After the first pass, a tab with a window id keeps it even if that window is missing
        // from the list, and the active tab is not rebound under the user.
        if (!isFirst && (tab.windowID || tab.id == m_.activeTabID)) continue;
        std::vector<const WindowInfo*> candidates;
        for (const auto& w : m_.windows)
            if (sameApp(w.bundleID, tab.bundleID) && !claimed.contains(w.id)) candidates.push_back(&w);
        if (!candidates.empty()) {
            // An equal title wins, else the host's first candidate. A tab titled "Draft" facing
            // "Inbox" and "Draft" takes "Draft"; facing only "Inbox", it takes that.
            auto same = std::find_if(candidates.begin(), candidates.end(),
                                     [&](const WindowInfo* w) { return w->title == tab.title; });
            const WindowInfo* chosen = same != candidates.end() ? *same : candidates.front();
            claimed.insert(chosen->id);
            tab.windowID = chosen->id;
            tab.title = chosen->title;
            changed = true;
            continue;
        }
        const AppInfo* app = nullptr;
        if (tab.bundleID)
            for (const auto& a : m_.windowlessApps)
                if (a.bundleID == *tab.bundleID) {
                    app = &a;
                    break;
                }
        // One tab per windowless app in a pass: on the first pass a second such tab is removed.
        if (app && !claimedApps.contains(app->bundleID.str())) {
            claimedApps.insert(app->bundleID.str());
            // Without a window id, openTab will send OpenApp instead of SelectWindow for a stale
            // window.
            tab.windowID.reset();
            tab.title = app->name;
            changed = true;
        } else if (isFirst) {
            // Only noted here, because erasing would upset the loop over the same vector.
            doomed.insert(tab.id);
        }
    }
    std::erase_if(tabs, [&](const MirlTab& t) { return doomed.contains(t.id); });
    if (changed || !doomed.empty()) setTabs(std::move(tabs));
}

// Tells the host which apps have tabs: one entry per bundle id, in tab order, with all terminals
// sharing one entry.
void Session::sendTabList() {
    if (!link_ || !m_.phase.isConnected()) return;
    std::vector<AppInfo> list;
    for (const auto& tab : m_.tabs) {
        AppInfo app =
            tab.isTerminal() ? AppInfo::terminal() : AppInfo{tab.bundleID.value_or(Text()), tab.appName};
        if (app.bundleID.empty()) continue;
        if (std::any_of(list.begin(), list.end(),
                        [&](const AppInfo& a) { return a.bundleID == app.bundleID; }))
            continue;
        list.push_back(std::move(app));
    }
    // An unchanged list is not sent again. While sentTabs is unset it differs even from an empty
    // list, so an empty one can still go out.
    if (m_.sentTabs == list) return;
    set(m_.sentTabs, std::optional(list), Property::sentTabs);
    send(msg::TabList{std::move(list)});
}

// Gives a newly opened window to the active tab if that tab has none yet, as after OpenApp.
void Session::windowOpened(const WindowInfo& window) {
    const MirlTab* active = activeTab();
    if (!active || active->windowID) return;
    TabID id = active->id;
    auto tabs = m_.tabs;
    // Another tab already on this window goes, so the window ends up in one tab. The active tab
    // has no window id and can't match.
    std::erase_if(tabs, [&](const MirlTab& t) { return t.windowID == window.id; });
    for (auto& t : tabs)
        if (t.id == id) {
            t.windowID = window.id;
            t.title = window.title;
        }
    setTabs(std::move(tabs));
    saveTabs();
}

// Turning an app on adds a tab for its first window, or for the app itself if it is windowless; an
// app in neither list adds nothing. Turning it off closes all its tabs.
void Session::setTab(const std::string& bundleText, bool isOn) {
    Text bundleID(bundleText);
    if (isOn) {
        if (hasTab(bundleText)) return;
        for (const auto& w : m_.windows)
            if (w.bundleID == bundleID) return addTab(WindowInfo(w));
        for (const auto& a : m_.windowlessApps)
            if (a.bundleID == bundleID) return addTab(a.bundleID.str(), a.name);
        return;
    }
    // Ids are gathered first because close replaces the list being read.
    std::vector<TabID> closing;
    for (const auto& t : m_.tabs)
        if (t.bundleID == bundleID) closing.push_back(t.id);
    for (auto id : closing) close(id);
}

}  // namespace mirl
