#include "platform/linux/x11/WindowOwners.h"

#include <algorithm>

#include "kit/base/Text.h"

namespace mirl::platform::x11 {

const std::optional<DesktopApp>& OwnerLookup::find(const std::string& id) {
    auto found = found_.find(id);
    if (found == found_.end()) found = found_.emplace(id, id.empty() ? std::nullopt : apps_.find(id)).first;
    return found->second;
}

std::optional<DesktopApp> OwnerLookup::byWindowClass(const std::string& wmClass) {
    if (wmClass.empty()) return std::nullopt;
    if (!installed_) installed_ = apps_.installed();
    auto match = std::ranges::find(*installed_, wmClass, &DesktopApp::startupWMClass);
    if (match == installed_->end()) return std::nullopt;
    return *match;
}

AppOfWindow OwnerLookup::appOf(const ClientFacts& window) {
    AppOfWindow app;
    const std::string gtkID = window.gtkApplicationID.value_or("");
    if (const auto& byID = find(gtkID)) {
        app.appID = gtkID;
        app.entry = byID;
    } else if (auto entry = byWindowClass(window.wmClass)) {
        app.appID = entry->id;
        app.entry = std::move(entry);
    } else {
        for (const auto& name : {window.wmClass, window.instance}) {
            if (const auto& named = find(asciiLowercased(name))) {
                app.appID = named->id;
                app.entry = named;
                break;
            }
        }
        // An application id with no entry names no app that could be started; the class is as good.
        if (!app.entry) app.appID = window.wmClass.empty() ? gtkID : window.wmClass;
    }
    app.appName = app.entry ? app.entry->name : window.wmClass;
    return app;
}

}  // namespace mirl::platform::x11
