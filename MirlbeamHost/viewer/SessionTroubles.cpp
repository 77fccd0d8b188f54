// The end of a connection: what the user sees and what happens next, and the plain-words reasons a
// paired host can't be reached.

#include <cerrno>

#include "MirlbeamHost/viewer/SessionLink.h"
#include "kit/base/Log.h"
#include "kit/link/Tailscale.h"

namespace mirl {

// Ends connections, whether this side asks for it through disconnect or the link reports it to
// closed. closed copies what it needs from the link, drops it and picks one outcome: pairing
// again, a delayed resume, the next address, another resume attempt, or a message. The old phase
// and resume flags decide that choice, so they are read before being reset. trouble and
// refusalText only word the result and change no state.
void Session::disconnect() {
    if (m_.phase.is<Phase::Streaming>()) stopStreaming();
    if (m_.phase.isConnected()) markSeen();
    dropConnection();
    stopTyping();
    set(m_.windows, std::vector<WindowInfo>(), Property::windows);
    set(m_.windowlessApps, std::vector<AppInfo>(), Property::windowlessApps);
    set(m_.installedApps, std::vector<AppInfo>(), Property::installedApps);
    set(m_.hostName, Text(), Property::hostName);
    setPhase({Phase::Browsing{}});
}

// Also removes the record didConnect wrote, so a later start finds nothing to resume.
void Session::clearResume() {
    ++settleTurn_;
    settling_ = false;
    set(m_.isResuming, false, Property::isResuming);
    s_.defaults.remove("resume");
}

void Session::markSeen() {
    const PairedMac* mac = currentMac();
    if (!mac) return;
    // The record is changed in a copy and goes back through savePaired, not edited in the list.
    PairedMac seen = *mac;
    seen.lastSeen = s_.wallClock();
    (void)savePaired(std::move(seen));
}

void Session::stopTyping() {
    setTyping(false);
    set(m_.commandHeld, false, Property::commandHeld);
}

void Session::closed(const std::shared_ptr<Link>& link, const std::optional<LinkError>& error) {
    // A late report from a link already replaced must not tear down the current one.
    if (!isCurrent(link)) return;
    // Copied first, because dropConnection may release the link.
    Target target = link->target;
    auto others = link->others;
    auto secret = link->secret;
    bool isPairingCode = link->isPairingCode;
    dropConnection();
    stopTyping();
    log("session").info("closed: {} via {}, others {}, attempt {}, resuming {}",
                        error ? error->description : std::string("nil"), target.endpoint.text(),
                        others.size(), m_.resumeAttempts, m_.isResuming);

    // True for any phase that counts as connected, not just Streaming.
    bool wasStreaming = m_.phase.isConnected();
    bool wasResuming = m_.isResuming;
    set(m_.isResuming, false, Property::isResuming);
    if (wasStreaming) markSeen();
    // While resuming, a TLS failure is not taken as final as long as attempts or other addresses
    // remain.
    bool retryDue = wasResuming && (m_.resumeAttempts < resumeAttemptLimit || !others.empty());

    // A TLS failure while connecting is treated as the host refusing this Mac, so the user is sent
    // to pair. The resume record goes too, or the refused host would be tried again.
    if (m_.phase.is<Phase::Connecting>() && error && error->isTls() && !retryDue) {
        clearResume();
        setLastError(refusalText(target, isPairingCode));
        setPhase({Phase::Pairing{target}});
        return;
    }
    setPhase({Phase::Browsing{}});

    // A working session was lost: attempts start again from 0 and a resume is scheduled. An end
    // without an error shows no message but still resumes.
    if (wasStreaming) {
        if (error) setLastError(Text("The connection to " + target.name.str() + " was lost."));
        set(m_.resumeAttempts, 0, Property::resumeAttempts);
        set(m_.nearbySettles, s_.main.clock().now() + settleTime, Property::nearbySettles);
        s_.main.after(lostStreamResumeDelay, [this, alive = std::weak_ptr(alive_)] {
            if (alive.lock()) tryResume();
        });
        return;
    }
    // The remaining addresses are tried before the host is judged unreachable. isResuming was
    // cleared above and is put back, so that a further failure still counts as part of the resume.
    if (!others.empty()) {
        set(m_.isResuming, wasResuming, Property::isResuming);
        tryNext(std::move(others), secret);
        return;
    }
    // Without a paired record there is nothing to base advice on, so only the plain error is
    // shown.
    const PairedMac* mac = m_.paired.mac(target.hostID);
    if (!mac) {
        if (error) {
            auto words = error->description.empty() ? describeError(error->code) : error->description;
            setLastError(Text("Couldn't connect to " + target.name.str() + ": " + words));
        }
        return;
    }
    // A count of 0 or 1 earns another attempt at once; at 2 the user gets the explanation below.
    if (wasResuming && m_.resumeAttempts <= 1) {
        set(m_.isResuming, true, Property::isResuming);
        set(m_.nearbySettles, s_.main.clock().now() + retrySettleTime, Property::nearbySettles);
        tryResume();
        return;
    }
    // ECONNREFUSED means the machine answered but nothing accepted the connection on that port,
    // which calls for other advice than silence does.
    bool refused = error && error->domain == LinkError::Domain::posix && error->code == ECONNREFUSED;
    set(m_.trouble, trouble(*mac, true, refused), Property::trouble);
}

// Picks the explanation by the first test that matches, so the order is the priority: offline
// here, refused, no answer, Tailscale, not on this network. If this Mac is offline, that is
// reported even when refused is true. closed passes attempted as true, so from there the last two
// are out of reach.
Trouble Session::trouble(const PairedMac& mac, bool attempted, bool refused) const {
    const std::string name = mac.name.str();
    std::string lastAnswered;
    if (mac.lastSeen) lastAnswered = " It last answered " + relativeTime(*mac.lastSeen).str() + ".";
    std::string fileVault;
    if (mac.away)
        for (const auto& p : mac.away->problems)
            if (p.id == "filevault")
                fileVault = " If it restarted, it's waiting for someone to type your password there.";

    auto make = [&](std::string title, std::string advice, Trouble::Fix fix) {
        return Trouble{Text(std::move(title)), Text(std::move(advice)), fix, mac.id};
    };
    if (!m_.isOnline)
        return make("This Mac is offline", "Connect it to Wi-Fi or cellular data.", Trouble::Fix::tryAgain);
    if (refused)
        return make(
            "Mirlbeam isn't running on " + name,
            "The Mac is on and online. Open Mirlbeam there, check that sharing is on, and turn on Open at "
            "Login in its settings so it comes back after a restart.",
            Trouble::Fix::tryAgain);
    if (attempted)
        return make(
            name + " isn't answering",
            "This Mac is online, so the Mac may be off or without internet." + fileVault + lastAnswered,
            Trouble::Fix::tryAgain);
    // Reached only when no connection was attempted. One Tailscale address among the known ones is
    // enough for this advice.
    for (const auto& address : mac.knownAddresses())
        if (Tailscale::isTailscaleAddress(address))
            return make("Tailscale is off on this Mac",
                        name + " isn't on this network. Turn on Tailscale here to reach it from anywhere.",
                        Trouble::Fix::openTailscale);
    return make(name + " isn't on this network",
                "If you're at home, check that the Mac is on, awake and running Mirlbeam." + lastAnswered +
                    " To reach it from elsewhere, set up Tailscale on the Mac and on this Mac.",
                Trouble::Fix::tryAgain);
}

// A failed code and a rejected pairing need different remedies: a new code, or pairing again.
Text Session::refusalText(const Target& target, bool isPairingCode) {
    if (isPairingCode)
        return Text(
            "That code didn't work. Check that the pairing window is still open on the Mac, and use the code "
            "it "
            "shows now.");
    return Text(target.name.str() +
                " didn't accept this Mac. If it was forgotten on the Mac, pair them again.");
}

Text Session::relativeTime(ReferenceTime date) const {
    double ago = s_.wallClock().seconds - date.seconds;
    // 59 seconds gives the fixed phrase and 60 the computed one. A negative difference, as after
    // the clock is set back, also lands here.
    if (ago < 60) return Text("a moment ago");
    return Text(relativeTimePhrase(ago));
}

}  // namespace mirl
