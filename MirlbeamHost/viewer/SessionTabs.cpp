// Opening, adding, selecting and closing tabs. Exactly one tab streams at a time: the active one
// while the phase is streaming.

#include <algorithm>

#include "MirlbeamHost/viewer/Session.h"

namespace mirl {

// Moves the viewer between tabs and keeps the host told of what to show. Opening a window or app
// first looks for a tab that has it, and otherwise adds one; both ways lead to openTab, which
// stops the old picture, moves the active id, prepares and then asks for the new content.
// stopStreaming must run before that, while the old tab is still active and its picture still
// held. The pointer from findTab goes stale once the list is replaced, so callers keep ids or
// copies across such steps.
MirlTab* Session::findTab(TabID id) {
    auto it = std::find_if(m_.tabs.begin(), m_.tabs.end(), [&](const MirlTab& t) { return t.id == id; });
    return it == m_.tabs.end() ? nullptr : &*it;
}

void Session::openTab(TabID id) {
    const MirlTab* found = findTab(id);
    if (!found) return;
    MirlTab tab = *found;
    send(msg::StopStream{});
    // activeTab is still the previous tab here, so this has to come before the active id moves.
    if (const auto* shown = activeTab(); shown && shown->isTerminal()) send(msg::HideTerminal{});
    setActiveTabID(id);
    setPhase({Phase::Streaming{}});
    prepare(tab.bundleID);
    // A window id outranks the bundle id: the exact window is selected if known, and the app is
    // opened only without one.
    if (tab.isTerminal()) {
        showTerminal(tab.terminal);
    } else if (tab.windowID) {
        send(msg::SelectWindow{*tab.windowID});
    } else if (tab.bundleID) {
        send(msg::OpenApp{*tab.bundleID});
    }
    saveTabs();
}

void Session::select(TabID id) {
    // Outside Streaming, selecting the active tab still opens it.
    if (m_.activeTabID == id && m_.phase.is<Phase::Streaming>()) return;
    set(m_.declinedUnlock, false, Property::declinedUnlock);
    // prepare resets the video, so the last picture must be saved before openTab.
    stopStreaming();
    openTab(id);
}

void Session::addAndOpen(MirlTab tab) {
    stopStreaming();
    set(m_.declinedUnlock, false, Property::declinedUnlock);
    // Read before the tab is moved into the list.
    TabID id = tab.id;
    auto tabs = m_.tabs;
    tabs.push_back(std::move(tab));
    setTabs(std::move(tabs));
    openTab(id);
}

MirlTab Session::windowTab(const WindowInfo& window) {
    return {++nextTab_, window.appName, window.bundleID, window.title, window.id, std::nullopt, nullptr};
}

// The app's name serves as the title until windowOpened or reconcileTabs supplies a window's.
MirlTab Session::appTab(const AppInfo& app) {
    return {++nextTab_, app.name, app.bundleID, app.name, std::nullopt, std::nullopt, nullptr};
}

void Session::open(const WindowInfo& window) {
    for (const auto& tab : m_.tabs)
        if (tab.windowID == window.id) return select(tab.id);
    addAndOpen(windowTab(window));
}

void Session::open(const AppInfo& app) {
    for (const auto& tab : m_.tabs)
        if (tab.bundleID == app.bundleID) return select(tab.id);
    addAndOpen(appTab(app));
}

// While the user is choosing a window, the new tab opens at once. Otherwise it joins the end
// without taking over, and becomes active only if no tab is.
void Session::addTab(MirlTab tab) {
    if (m_.phase.is<Phase::ChoosingWindow>()) return addAndOpen(std::move(tab));
    TabID id = tab.id;
    auto tabs = m_.tabs;
    tabs.push_back(std::move(tab));
    setTabs(std::move(tabs));
    if (!m_.activeTabID) setActiveTabID(id);
    saveTabs();
}

void Session::addTab(const WindowInfo& window) {
    if (!hasTab(window)) addTab(windowTab(window));
}

void Session::addTab(const std::string& bundleID, const Text& name) {
    if (!hasTab(bundleID)) addTab(appTab({bundleID, name}));
}

bool Session::hasTab(const WindowInfo& window) const {
    return std::any_of(m_.tabs.begin(), m_.tabs.end(),
                       [&](const MirlTab& t) { return t.windowID == window.id; });
}

bool Session::hasTab(const std::string& bundleID) const {
    Text id(bundleID);
    return std::any_of(m_.tabs.begin(), m_.tabs.end(), [&](const MirlTab& t) { return t.bundleID == id; });
}

void Session::stopStreaming() {
    if (!m_.phase.is<Phase::Streaming>() || !m_.activeTabID) return;
    MirlTab* tab = findTab(*m_.activeTabID);
    if (!tab || tab->isTerminal()) return;
    // Written straight into the model's list, so the change is announced by hand. Without a
    // picture, the older snapshot stays.
    if (auto picture = video_.snapshot()) {
        tab->snapshot = std::move(picture);
        announce(Property::tabs);
    }
}

// Tells the host to let go of the tab's content, removes the tab, then decides what is shown next.
void Session::close(TabID id) {
    auto it = std::find_if(m_.tabs.begin(), m_.tabs.end(), [&](const MirlTab& t) { return t.id == id; });
    if (it == m_.tabs.end()) return;
    auto index = std::size_t(it - m_.tabs.begin());
    MirlTab tab = *it;
    bool wasActive = m_.activeTabID == id;
    if (tab.windowID) send(msg::ReleaseWindow{*tab.windowID});
    if (tab.isTerminal()) {
        if (wasActive) send(msg::HideTerminal{});
        if (tab.terminal->id != 0) send(msg::CloseTerminal{tab.terminal->id});
    }
    auto tabs = m_.tabs;
    tabs.erase(tabs.begin() + std::ptrdiff_t(index));
    setTabs(std::move(tabs));

    // With no connection nothing can be opened; only the choice for the next visit is updated.
    if (!m_.phase.isConnected()) {
        if (wasActive) setActiveTabID(m_.tabs.empty() ? std::nullopt : std::optional(m_.tabs.front().id));
        saveTabs();
        return;
    }
    saveTabs();
    if (!wasActive) return;
    if (!m_.tabs.empty()) {
        // The tab that moved into the gap is opened, or the new last one. Of A, B and C, closing B
        // (index 1) opens C; closing C (index 2) gives min(2, 1) = 1, which is B.
        openTab(m_.tabs[std::min(index, m_.tabs.size() - 1)].id);
        return;
    }
    // The last tab is gone: back to choosing, with a fresh window list requested.
    send(msg::StopStream{});
    setActiveTabID(std::nullopt);
    setLastError(std::nullopt);
    stopTyping();
    setMirlSize(m_.fullMirlSize);
    setPhase({Phase::ChoosingWindow{}});
    send(msg::RequestWindowList{});
}

}  // namespace mirl
