// The session's watchers: the probe of the network queue, the hosts found on the local network, the
// network path, the keyboard, and the reconnect to the host used last.

#include <algorithm>
#include <map>

#include "MirlbeamHost/viewer/NameOrder.h"
#include "MirlbeamHost/viewer/Session.h"
#include "kit/base/Log.h"
#include "kit/wire/MirlNetwork.h"

namespace mirl {
namespace {

/// A host on two networks at once (a cable and Wi-Fi, say) is found once on each; it is one host and
/// is listed once: as the first of its entries in name order, and among those of that name the one
/// with the smallest id, so that the choice holds from one report to the next. Entries are the same
/// host when they carry the same host id or, without one, the same name.
void listEachHostOnce(std::vector<HostEntry>& hosts) {
    std::vector<HostEntry> once;
    std::map<std::string, std::size_t> where;
    for (auto& entry : hosts) {
        auto key = entry.hostID ? "id " + *entry.hostID : "name " + entry.name.str();
        auto [at, isNew] = where.try_emplace(std::move(key), once.size());
        if (isNew) {
            once.push_back(std::move(entry));
            continue;
        }
        auto& kept = once[at->second];
        const auto &name = entry.name.str(), &keptName = kept.name.str();
        if (name < keptName || (name == keptName && entry.id < kept.id)) kept = std::move(entry);
    }
    hosts = std::move(once);
}

}  // namespace

void Session::watchStall() {
    // Runs on the watch queue: only the two queues' clock is touched.
    auto& clock = s_.net.clock();
    auto posted = clock.now();
    s_.net.async([&clock, posted] {
        auto late = clock.now() - posted;
        if (late > stallThreshold)
            log("session").info("lag: network queue busy for {} ms",
                                std::chrono::duration_cast<std::chrono::milliseconds>(late).count());
    });
}

void Session::startBrowsing() {
    if (browsing_) return;
    browsing_ = true;
    s_.browser.start(
        std::string(MirlNetwork::serviceType), s_.net,
        [this, alive = std::weak_ptr(alive_),
         &main = s_.main](std::vector<platform::ServiceBrowser::Found> found) {
            // On the network queue: nothing of the session is read here.
            std::vector<HostEntry> hosts;
            for (auto& f : found) {
                Endpoint endpoint{f.host, f.port, f.id};
                std::optional<std::string> hostID;
                if (f.txt)
                    if (auto it = f.txt->find(std::string(MirlNetwork::txtKey)); it != f.txt->end())
                        hostID = validUtf8(it->second);
                hosts.push_back({f.id, validUtf8(f.name), std::move(endpoint), std::move(hostID)});
            }
            sortByName(hosts);
            main.async([this, alive, hosts = std::move(hosts)]() mutable {
                if (alive.lock()) browsed(std::move(hosts));
            });
        });
    tryResume();
}

void Session::browsed(std::vector<HostEntry> hosts) {
    browsed_ = std::move(hosts);
    if (m_.isOnline) setHosts(browsed_);
}

void Session::setHosts(std::vector<HostEntry> hosts) {
    auto ids = m_.hostIDs;
    for (auto& entry : hosts) {
        if (entry.hostID) {
            ids[entry.id] = *entry.hostID;
        } else if (auto it = ids.find(entry.id); it != ids.end()) {
            entry.hostID = it->second;
        } else {
            auto& all = m_.paired.all();
            auto mac = std::find_if(all.begin(), all.end(),
                                    [&](const PairedMac& m) { return m.name.str() == entry.name.str(); });
            if (mac != all.end()) entry.hostID = mac->id;
        }
    }
    set(m_.hostIDs, std::move(ids), Property::hostIDs);
    listEachHostOnce(hosts);
    std::vector<std::string> old;
    for (const auto& e : m_.hosts)
        if (e.hostID) old.push_back(*e.hostID);
    set(m_.hosts, std::move(hosts), Property::hosts);
    if (m_.trouble && std::find(old.begin(), old.end(), m_.trouble->macID) == old.end() &&
        isNearby(m_.trouble->macID)) {
        set(m_.trouble, std::nullopt, Property::trouble);
        set(m_.resumeAttempts, 0, Property::resumeAttempts);
    }
    tryResume();
}

const HostEntry* Session::hostEntry(const std::string& macID) const {
    auto it =
        std::find_if(m_.hosts.begin(), m_.hosts.end(), [&](const HostEntry& e) { return e.hostID == macID; });
    return it == m_.hosts.end() ? nullptr : &*it;
}

void Session::refreshTailscale() {
    set(m_.hasTailscale, !s_.tailscaleAddresses().empty(), Property::hasTailscale);
}

void Session::pathChanged(bool isUsable) {
    bool changed = isUsable != m_.isOnline;
    set(m_.isOnline, isUsable, Property::isOnline);
    refreshTailscale();
    set(m_.nearbySettles, s_.main.clock().now() + settleTime, Property::nearbySettles);
    set(m_.resumeAttempts, 0, Property::resumeAttempts);
    if (!m_.wasReplaced) set(m_.trouble, std::nullopt, Property::trouble);
    // Without a path no host is on this network, whatever the daemon still lists; when the path
    // comes back, so do the hosts it lists. Either way the resume is tried afterwards.
    if (changed) {
        setHosts(isUsable ? browsed_ : std::vector<HostEntry>{});
        return;
    }
    tryResume();
}

void Session::tryResume() {
    if (!m_.phase.is<Phase::Browsing>() || link_ || m_.resumeAttempts > 1 || m_.trouble || m_.wasReplaced)
        return;
    auto record = s_.defaults.string("resume");
    if (!record) return;
    auto value = json::Value::parse(*record, nullptr, false);
    if (!value.is_object() || !value.contains("id") || !value["id"].is_string()) return;
    const PairedMac* mac = m_.paired.mac(value["id"].get<std::string>());
    if (!mac) return;
    auto remaining = m_.nearbySettles - s_.main.clock().now();
    ++settleTurn_;
    if (isNearby(mac->id) || remaining <= Duration::zero()) {
        settling_ = false;
        set(m_.resumeAttempts, m_.resumeAttempts + 1, Property::resumeAttempts);
        connect(std::string(mac->id));
        set(m_.isResuming, link_ != nullptr, Property::isResuming);
        return;
    }
    set(m_.isResuming, true, Property::isResuming);
    set(m_.resumingName, mac->name, Property::resumingName);
    settling_ = true;
    s_.main.after(remaining + settleMargin, [this, alive = std::weak_ptr(alive_), turn = settleTurn_] {
        if (!alive.lock() || turn != settleTurn_ || !settling_) return;
        settling_ = false;
        set(m_.isResuming, false, Property::isResuming);
        tryResume();
    });
}

}  // namespace mirl
