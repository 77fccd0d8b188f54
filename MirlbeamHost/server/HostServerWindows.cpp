// The lists the device chooses from: the shareable windows, the running apps without one, the
// installed apps, and app icons; and the one way every part of the server tells the device a problem.

#include "MirlbeamHost/server/HostServer.h"
#include "kit/base/Log.h"

namespace mirl {

void HostServer::loadWindows(std::function<void()> then) {
    MIRL_ASSERT_ON(queue_);
    // A request that comes while a listing is under way is answered by the next, which sees what
    // changed meanwhile.
    bool startsNow = listingWindows_.start();
    if (then) (startsNow ? listedNow_ : listedNext_).push_back(std::move(then));
    if (startsNow) loadWindowsNow();
}

void HostServer::loadWindowsNow() {
    // The catalogue asks the window server for every window, and the desktop entries which of them
    // are terminals: off the queue, then back to it.
    services_.runTask([this, withTerminals = terminals().isAllowed()] {
        auto lists = catalogue_.shareableWindows();
        // With terminals off, a terminal's windows (or those of an app with a terminal inside) are
        // not there for the device: typing into one would reach a shell.
        if (lists && !withTerminals) {
            std::erase_if(lists->windows,
                          [this](const platform::WindowRecord& window) { return givesShell(window); });
            std::erase_if(lists->apps, [](const platform::RunningApp& app) { return app.givesShell; });
        }
        queue_.async(lifetime_([this, lists = std::move(lists)] {
            auto waiting = std::exchange(listedNow_, std::exchange(listedNext_, {}));
            if (listingWindows_.finish()) loadWindowsNow();
            if (!lists) {
                log("server").error("window list: {}", lists.error());
                tellPhone("Can't list windows. Allow Screen Recording for Mirlbeam on the Mac.");
                return;
            }
            listsLoaded(*lists, waiting);
        }));
    });
}

bool HostServer::givesShell(const platform::WindowRecord& window) {
    if (!window.owner) return false;
    // A terminal whose process the window server names wrongly (one on another machine, say) still
    // shows by its desktop entry.
    return window.owner->givesShell || entryGivesShell(window.owner->appID);
}

bool HostServer::entryGivesShell(const std::string& appID) {
    auto entry = appID.empty() ? std::nullopt : services_.apps.find(appID);
    return entry && InstalledApps::isTerminal(*entry);
}

void HostServer::listsLoaded(const WindowCatalogue::Shareable& lists,
                             const std::vector<std::function<void()>>& then) {
    MIRL_ASSERT_ON(queue_);
    windowless_.clear();
    for (const auto& app : lists.apps) windowless_.emplace(app.appID.value_or(""), app);
    windows_.clear();
    for (const auto& window : lists.windows) windows_.emplace(window.id, window);

    if (client_ && !clientMuted_) {
        std::vector<AppInfo> apps;
        apps.reserve(lists.apps.size());
        for (const auto& app : lists.apps) apps.push_back(WindowCatalogue::appInfo(app));
        client_->send(msg::AppList{std::move(apps)});
        if (clientID_) client_->send(msg::TerminalList{terminals().list(*clientID_)});
        std::vector<WindowInfo> infos;
        infos.reserve(lists.windows.size());
        for (const auto& window : lists.windows) infos.push_back(WindowCatalogue::windowInfo(window));
        client_->send(msg::WindowList{std::move(infos)});
    }
    for (const auto& next : then) next();
}

void HostServer::sendIcon(const std::string& bundleID) {
    MIRL_ASSERT_ON(queue_);
    std::optional<std::vector<std::uint8_t>> png;
    // A running app's own icon first, then its desktop entry's.
    for (const auto& app : services_.windows.runningApps())
        if (app.appID == bundleID) {
            png = services_.windows.iconPNG(app.pid, iconSide);
            if (!png && app.location) png = services_.apps.iconPNG(*app.location, iconSide);
            break;
        }
    if (!png)
        if (auto found = installed_.find(bundleID); found != installed_.end())
            png = services_.apps.iconPNG(found->second.url, iconSide);
    if (png) sendToClient(msg::Icon{Text(bundleID), Bytes(png->begin(), png->end())});
}

void HostServer::listInstalledApps(bool includingTerminals) {
    MIRL_ASSERT_ON(queue_);
    // As with the windows: one listing at a time, the next one with the newest wish.
    installedWithTerminals_ = includingTerminals;
    if (listingInstalled_.start()) listInstalledAppsNow();
}

void HostServer::listInstalledAppsNow() {
    services_.runTask([this, includingTerminals = installedWithTerminals_] {
        auto apps = InstalledApps::list(services_.apps, includingTerminals, services_.own.appID);
        queue_.async(lifetime_([this, apps = std::move(apps)]() mutable {
            if (listingInstalled_.finish()) listInstalledAppsNow();
            installedAppsListed(std::move(apps));
        }));
    });
}

void HostServer::installedAppsListed(std::vector<InstalledApps::App> apps) {
    MIRL_ASSERT_ON(queue_);
    installed_.clear();
    std::vector<AppInfo> infos;
    infos.reserve(apps.size());
    for (auto& app : apps) {
        infos.push_back(app.info);
        installed_.emplace(app.info.bundleID, std::move(app));
    }
    sendToClient(msg::InstalledApps{std::move(infos)});
}

void HostServer::tellPhone(const std::string& text) {
    MIRL_ASSERT_ON(queue_);
    log("server").error("told the phone: {}", text);
    sendToClient(msg::Error{Text(text)});
}

void HostServer::setTab(const std::string& bundleID, bool isOn) {
    queue_.async(lifetime_([this, bundleID, isOn] {
        loadWindows([this, bundleID, isOn] { sendToClient(msg::SetTab{Text(bundleID), isOn}); });
    }));
}

void HostServer::refreshWindowList() {
    queue_.async(lifetime_([this] {
        if (client_) loadWindows();
    }));
}

}  // namespace mirl
