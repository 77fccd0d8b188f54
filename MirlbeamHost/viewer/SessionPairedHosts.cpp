// Reaching a host at an address the user typed, and forgetting a paired host with everything kept
// for it. Only the pages without a host call these.

#include <string_view>

#include "MirlbeamHost/viewer/Session.h"

namespace mirl {
namespace {

/// Spaces and tabs only: a line break in the field is not the user's padding.
constexpr std::string_view addressPadding = " \t";

}  // namespace

void Session::connectToAddress(std::string_view typed) {
    const std::string text = validUtf8(typed);
    const std::string address = lowercased(trimmed(text, addressPadding));
    if (address.empty()) return;
    const PairedMac* found = m_.paired.macAt(address);
    if (!found && m_.paired.all().size() == 1) found = &m_.paired.all().front();
    std::optional<PairedMac> mac;
    if (found) mac = *found;  // The list may change under the steps below.

    disconnect();
    setLastError(std::nullopt);
    Target target{Text(address), Endpoint::fromAddress(address), mac ? std::optional(mac->id) : std::nullopt,
                  address, false};
    if (!mac) {
        setPhase({Phase::Pairing{std::move(target)}});
        return;
    }
    connect(target, mac->secret, false, {});
}

void Session::forget(const PairedMac& mac) {
    const std::string id = mac.id;  // `mac` may be a record of the list that changes below.
    if (m_.hostID == id) {
        if (hasConnection()) {
            saveTabs();
            clearResume();
            disconnect();
        }
        set(m_.hostID, std::nullopt, Property::hostID);
        setTabs({});
        setActiveTabID(std::nullopt);
        set(m_.knownApps, std::vector<AppInfo>(), Property::knownApps);
    }
    m_.paired.remove(id);
    announce(Property::paired);
    s_.defaults.remove("tabs." + id);
    s_.defaults.remove("apps." + id);
    if (m_.trouble && m_.trouble->macID == id) set(m_.trouble, std::nullopt, Property::trouble);
}

}  // namespace mirl
