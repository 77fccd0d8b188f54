// App icons of the current host: from the cache on disk while fresh, otherwise asked of the host.

#include <set>

#include "MirlbeamHost/viewer/Session.h"

namespace mirl {

void Session::refreshIcons() {
    std::set<std::string> wanted;
    for (const auto& w : m_.windows)
        if (w.bundleID) wanted.insert(w.bundleID->str());
    for (const auto& a : m_.windowlessApps) wanted.insert(a.bundleID.str());
    auto icons = m_.icons;
    for (const auto& id : wanted) {
        if (icons.contains(id)) continue;
        if (auto icon = iconCache_.load(id)) {
            icons.emplace(id, std::move(*icon));
        } else {
            send(msg::RequestIcon{id});
        }
    }
    set(m_.icons, std::move(icons), Property::icons);
}

void Session::iconArrived(const std::string& bundleID, Bytes png) {
    if (png.size() <= Icon::maxBytes) iconCache_.save(png, bundleID);
    auto icons = m_.icons;
    if (auto icon = Icon::fromPng(std::move(png))) {
        icons[bundleID] = std::move(*icon);
    } else {
        icons.erase(bundleID);
    }
    set(m_.icons, std::move(icons), Property::icons);
}

}  // namespace mirl
