// Connecting to a host: the ways to reach it, one connection at a time, the two hellos and the
// record of the pairing, and giving up on a way that makes no progress.

#include <algorithm>

#include "MirlbeamHost/viewer/SessionLink.h"
#include "kit/base/Log.h"
#include "kit/link/Tailscale.h"
#include "kit/wire/MirlNetwork.h"

namespace mirl {

// Works through the ways to reach a host one attempt at a time. The connect overload taking a
// Target builds a Link, wires its callbacks and starts it on the network queue. Once ready, the
// viewer's hello goes out; the host's hello leads to the pairing record and the pings. A main
// queue timer ends an attempt still in the Connecting phase, and giveUp hands the remaining
// targets and the secret to the next one. Callbacks check isCurrent, so an attempt that was
// replaced changes nothing.
std::vector<Target> Session::candidates(const PairedMac& mac) const {
    std::vector<Target> out;
    // The local entry goes first because connect starts with the front of the list. It carries no
    // address, so recordPairing adds none for it.
    if (const auto* entry = hostEntry(mac.id))
        out.push_back({mac.name, entry->endpoint, mac.id, std::nullopt, true});
    for (const auto& address : mac.knownAddresses()) {
        if (!m_.hasTailscale && Tailscale::isTailscaleAddress(address)) continue;
        out.push_back({mac.name, Endpoint::fromAddress(address), mac.id, address, false});
    }
    return out;
}

void Session::connect(const std::string& macID) {
    const PairedMac* found = m_.paired.mac(macID);
    if (!found) return;
    PairedMac mac = *found;  // The list changes under the steps below.
    set(m_.wasReplaced, false, Property::wasReplaced);
    disconnect();
    setLastError(std::nullopt);
    // Must run before candidates(), which reads hasTailscale to decide whether Tailscale addresses
    // are worth an attempt.
    refreshTailscale();
    auto targets = candidates(mac);
    if (targets.empty()) {
        set(m_.trouble, trouble(mac, false, false), Property::trouble);
        return;
    }
    Target first = targets.front();
    targets.erase(targets.begin());
    connect(first, mac.secret, false, std::move(targets));
}

// A paired host goes by its id, so the saved secret and its other addresses are used. An unpaired
// one has no secret yet: nothing is dialled, and the phase moves to Pairing with the entry as its
// target.
void Session::connect(const HostEntry& entry) {
    if (const auto* mac = m_.paired.mac(entry.hostID)) {
        connect(std::string(mac->id));
        return;
    }
    Target target{entry.name, entry.endpoint, entry.hostID, std::nullopt, true};
    disconnect();
    setLastError(std::nullopt);
    setPhase({Phase::Pairing{std::move(target)}});
}

// The list must not be empty, since its front is taken unchecked; giveUp tests that first.
void Session::tryNext(std::vector<Target> others, const PairingSecret& secret) {
    Target first = others.front();
    others.erase(others.begin());
    connect(first, secret, false, std::move(others));
}

void Session::connect(const Target& target, const PairingSecret& secret, bool isPairingCode,
                      std::vector<Target> others) {
    dropConnection();  // Callers end the current one first; never leave two attempts alive.
    set(m_.target, target, Property::target);
    set(m_.trouble, std::nullopt, Property::trouble);
    setPhase({Phase::Connecting{target.name}});

    auto link = std::make_shared<Link>(target, std::move(others), isPairingCode, secret);
    auto transport = s_.dial(MirlConnection::parameters(secret), target.endpoint.hostPort());
    link->connection = std::make_shared<MirlConnection>(std::move(transport), s_.net);
    link->connection->endsWithItsNetwork = true;

    set(m_.isAway, !target.isNearby, Property::isAway);
    set(m_.milliseconds, std::nullopt, Property::milliseconds);
    set(m_.linkState, LinkState::live, Property::linkState);
    set(m_.trips, std::vector<std::int64_t>(), Property::trips);
    set(m_.sentTabs, std::nullopt, Property::sentTabs);

    // A target without a host id has no stored choice to look up, so its hello doesn't ask for
    // privacy.
    bool wantsPrivacy = target.hostID && s_.defaults.boolean("privacy." + *target.hostID);
    link->hello = Hello{validUtf8(s_.computerName().value_or("Mac")), MirlNetwork::protocolVersion,
                        viewerDeviceID(s_.defaults), secret.proof(), wantsPrivacy};
    set(m_.privacy, std::nullopt, Property::privacy);

    // The Link owns the connection and the connection owns these callbacks; a strong pointer in
    // them would form a cycle that keeps both alive.
    std::weak_ptr<Link> weak = link;
    link->connection->onReady = [this, weak] {
        if (auto l = weak.lock(); l && l->isCurrent) sayHello(l);
    };
    link->connection->onMessage = [this, weak](const Message& message) {
        if (auto l = weak.lock(); l && l->isCurrent) receive(l, message);
    };
    link->connection->onClosed = [this, weak](const std::optional<LinkError>& error) {
        auto l = weak.lock();
        if (!l || !l->isCurrent) return;
        onMainWhileCurrent(l,
                           [this, error](const std::shared_ptr<Link>& current) { closed(current, error); });
    };

    link_ = link;
    announce(Property::connection);
    // Started only after the callbacks and link_ are set, so that no early event is missed. The
    // task holds the connection itself, which therefore lives until start() has run.
    s_.net.async([connection = link->connection] { connection->start(); });

    auto delay = !target.isNearby       ? giveUpAway
                 : link->others.empty() ? giveUpNearbyLast
                                        : giveUpNearbyWithOthers;
    // The timer isn't cancelled when the host answers; the phase and isCurrent tests make a late
    // one harmless to a connected session or a newer attempt.
    s_.main.after(delay, [this, alive = std::weak_ptr(alive_), weak] {
        if (!alive.lock()) return;
        auto l = weak.lock();
        if (isCurrent(l) && m_.phase.is<Phase::Connecting>()) giveUp(l);
        releaseOnNet(std::move(l));
    });
}

void Session::sayHello(const std::shared_ptr<Link>& link) {
    link->connection->send(msg::Hello{link->hello});
}

void Session::helloReceived(const std::shared_ptr<Link>& link, const Hello& hello) {
    if (link->heardHello) {
        log("session").warn("ignored a second hello from the host");
        return;
    }
    link->heardHello = true;
    // A host proves which pairing it holds by completing the handshake with its secret. A hello that
    // names another paired host is believed only on a connection keyed by a code typed just now;
    // otherwise one paired host could take over another's record and pass for it.
    const PairedMac* named = m_.paired.mac(hello.deviceID.str());
    // An unknown id passes and becomes a new record. If A is stored with secret S1, a link using
    // S2 that names A is refused, unless S2 came from a typed code.
    bool foreign =
        hello.deviceID.empty() || (named && !link->isPairingCode && !(named->secret == link->secret));
    if (foreign) {
        log("session").warn("refused: the host named another paired computer");
        closed(link, LinkError::tls("the host named another paired computer"));
        return;
    }
    set(m_.hostName, hello.name, Property::hostName);
    if (m_.hostID != hello.deviceID.str()) selectHost(hello.deviceID.str());
    recordPairing(*link, hello);
    if (isCurrent(link)) startPinging(link);
}

// Starts from a copy of the known record, so earlier addresses and the away status survive. The
// name and secret are overwritten, which is how pairing again with a new code replaces the old
// secret.
void Session::recordPairing(const Link& link, const Hello& hello) {
    const PairedMac* known = m_.paired.mac(hello.deviceID.str());
    PairedMac mac = known ? *known : PairedMac{hello.deviceID.str(), hello.name, link.secret, {}, {}, {}};
    mac.name = hello.name;
    mac.secret = link.secret;
    if (link.target.address) {
        auto addresses = mac.knownAddresses();
        if (std::find(addresses.begin(), addresses.end(), *link.target.address) == addresses.end())
            mac.addresses.push_back(*link.target.address);
    }
    mac.lastSeen = s_.wallClock();
    // A failed save only shows a message; the connection stays up.
    if (!savePaired(std::move(mac))) setLastError(Text("This Mac couldn't save the pairing."));
}

void Session::giveUp(const std::shared_ptr<Link>& link) {
    // Read before disconnect() and put back for the next target, so that going through several
    // addresses counts as one resume.
    bool wasResuming = m_.isResuming;
    Target target = link->target;
    auto others = link->others;
    auto secret = link->secret;
    log("session").info("gave up on {}, others {}, attempt {}, resuming {}", target.endpoint.text(),
                        others.size(), m_.resumeAttempts, wasResuming);
    disconnect();
    if (!others.empty()) {
        set(m_.isResuming, wasResuming, Property::isResuming);
        tryNext(std::move(others), secret);
        return;
    }
    set(m_.isResuming, false, Property::isResuming);
    // tryResume raises the count to 1 for the first resume. When that fails, 1 <= 1 allows another
    // after a fresh settling time; the second runs with 2, fails this test and falls through to
    // the messages below.
    if (wasResuming && m_.resumeAttempts <= 1) {
        set(m_.nearbySettles, s_.main.clock().now() + retrySettleTime, Property::nearbySettles);
        tryResume();
        return;
    }
    const PairedMac* mac = m_.paired.mac(target.hostID);
    if (target.isNearby) {
        // Still listed under the same endpoint, the host is present but the attempt got nowhere.
        // The resume is cleared and the user returns to pairing with that target.
        if (std::any_of(m_.hosts.begin(), m_.hosts.end(),
                        [&](const HostEntry& e) { return e.endpoint == target.endpoint; })) {
            clearResume();
            setLastError(refusalText(target, link->isPairingCode));
            setPhase({Phase::Pairing{target}});
        } else if (mac) {
            set(m_.trouble, trouble(*mac, true, false), Property::trouble);
        }
        return;
    }
    if (mac) {
        set(m_.trouble, trouble(*mac, true, false), Property::trouble);
    } else {
        setLastError(Text(target.name.str() +
                          " didn't answer. Check the address, and that Mirlbeam is running on the Mac."));
    }
}

}  // namespace mirl
