// Opening an app for the device: launch it or bring it forward, wait for its window, announce the
// window and stream it. A request made stale by anything the device did meanwhile is dropped.

#include "MirlbeamHost/server/HostServer.h"

namespace mirl {

void HostServer::openApp(const std::string& bundleID) {
    MIRL_ASSERT_ON(queue_);
    reset();
    std::optional<platform::RunningApp> running;
    if (auto found = windowless_.find(bundleID); found != windowless_.end()) {
        // An app that has gone since the last list counts as not running.
        auto apps = services_.windows.runningApps();
        if (std::any_of(apps.begin(), apps.end(),
                        [&](const auto& app) { return app.pid == found->second.pid; }))
            running = found->second;
    }
    auto installed = installed_.find(bundleID);
    std::optional<std::filesystem::path> location;
    if (running && running->location)
        location = running->location;
    else if (installed != installed_.end())
        location = installed->second.url;
    if (!location) {
        tellPhone("That app isn't running on the Mac any more.");
        return;
    }
    // A terminal, or an app that runs in one, gives a shell. The list the device chose from may be
    // older than the switch, and a running app may have opened a terminal since it was listed: the
    // app's own entry and its process now decide.
    if (!terminals().isAllowed()) {
        bool isTerminal = entryGivesShell(bundleID) ||
                          (installed != installed_.end() && installed->second.isTerminal) ||
                          (running && services_.windows.givesShell(running->pid));
        if (isTerminal) {
            tellPhone(TerminalService::turnedOffText);
            return;
        }
    }
    std::string name = "The app";
    if (running && running->name)
        name = *running->name;
    else if (installed != installed_.end())
        name = installed->second.info.name;

    std::int64_t token = openRequest_;
    services_.runTask([this, bundleID, location = *location, token, name] {
        // A request made stale stops waiting, or is not even begun: a device that asks for app after
        // app would otherwise hold every worker for seconds each, and the next visit's work behind them.
        if (token != openRequest_) return;
        auto opened = catalogue_.openApp(bundleID, location, [this, token] { return token == openRequest_; });
        std::optional<platform::WindowRecord> window = opened ? *opened : std::nullopt;
        queue_.async(lifetime_([this, window, token, name] { appOpened(window, token, name); }));
    });
}

void HostServer::appOpened(const std::optional<platform::WindowRecord>& window, std::int64_t token,
                           const std::string& name) {
    MIRL_ASSERT_ON(queue_);
    if (token != openRequest_) return;
    if (!window) {
        tellPhone(name + " didn't open a window. It may be waiting for something on the Mac.");
        return;
    }
    windows_[window->id] = *window;
    sendToClient(msg::WindowOpened{WindowCatalogue::windowInfo(*window)});
    startStreaming(window->id, false);
}

}  // namespace mirl
