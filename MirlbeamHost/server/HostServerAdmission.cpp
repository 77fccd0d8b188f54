// Admission: every accepted connection says who it is, proves its pairing, and is admitted as the one
// device or refused with a sentence its user can read.

#include <algorithm>

#include "MirlbeamHost/server/HostServer.h"
#include "kit/base/Log.h"
#include "kit/link/Tailscale.h"

namespace mirl {
namespace {

// A new connection waits in silent_ until its first Hello. helloReceived checks the proof against
// the stored secrets, then against the offered one, and the connection either goes through admit
// to deviceConnected and becomes client_, or moves to leaving_ until it has closed. The device it
// replaces leaves the same way, and connectionClosed undoes a visit only when the closing
// connection is still client_.
spdlog::logger& serverLog() {
    return log("server");
}

constexpr const char* notPaired = "This device isn't paired with the Mac any more.";
constexpr const char* cannotSave = "The Mac couldn't save this pairing: ";

}  // namespace

void HostServer::connectionAccepted(std::shared_ptr<Transport> transport) {
    auto connection = std::make_shared<MirlConnection>(std::move(transport), queue_);
    // The callbacks hold the connection weakly: it stores them itself, so a shared pointer in them
    // would keep it alive for ever.
    std::weak_ptr<MirlConnection> weak = connection;
    connection->onMessage = lifetime_([this, weak](const Message& message) {
        if (auto from = weak.lock()) messageArrived(message, from);
    });
    connection->onClosed = lifetime_([this, weak](const std::optional<LinkError>& error) {
        if (auto from = weak.lock()) connectionClosed(from, error);
    });
    connection->onReady = lifetime_([this, weak] {
        if (auto from = weak.lock()) greet(from);
    });
    silent_.push_back(connection);
    // The newcomer goes in first and the oldest is then dropped, so silent connections can't keep
    // others out and no more than waitingLimit wait.
    if (silent_.size() > waitingLimit) {
        letGo(silent_.front());
        silent_.pop_front();
    }
    connection->start();
    serverLog().info("connection from {}", connection->remoteHost().value_or("an unknown address"));
    // This timer isn't cancelled when a hello comes. helloTimedOut then finds the connection gone
    // from silent_ and does nothing.
    queue_.after(helloTime, lifetime_([this, weak] {
                     if (auto waiting = weak.lock()) helloTimedOut(waiting);
                 }));
}

void HostServer::helloTimedOut(const std::shared_ptr<MirlConnection>& connection) {
    auto it = std::find(silent_.begin(), silent_.end(), connection);
    if (it == silent_.end()) return;
    silent_.erase(it);
    letGo(connection);
}

Hello HostServer::ownHello() const {
    std::string name = services_.computerName ? services_.computerName().value_or("Mac") : "Mac";
    return {name, MirlNetwork::protocolVersion, phones_ ? phones_->hostID() : "", std::nullopt, std::nullopt};
}

void HostServer::greet(const std::shared_ptr<MirlConnection>& connection) {
    connection->send(msg::Hello{ownHello()});
}

void HostServer::messageArrived(const Message& message, const std::shared_ptr<MirlConnection>& from) {
    // A replaced device is neither client_ nor in silent_, so whatever it still sends, even a
    // second hello, falls through to nothing.
    if (from == client_) {
        if (!clientMuted_) handleClientMessage(message);
        return;
    }
    const auto* hello = message.as<msg::Hello>();
    if (!hello) return;
    auto it = std::find(silent_.begin(), silent_.end(), from);
    if (it == silent_.end()) return;  // Timed out, dropped or refused already.
    // Leaving silent_ before the hello is judged makes a connection's first hello its only one,
    // and keeps helloTimedOut from cutting it off while the curtain is still going up.
    silent_.erase(it);
    helloReceived(hello->hello, from);
}

void HostServer::helloReceived(const Hello& hello, const std::shared_ptr<MirlConnection>& from) {
    // Switching sharing off cancels the waiting connections, but a hello may already be on its way.
    if (isPaused()) {
        serverLog().info("sharing is off: a hello was turned away");
        letGo(from);
        return;
    }
    if (phones_) {
        for (const auto& phone : phones_->phones()) {
            if (!phone.secret.verify(hello.proof)) continue;
            std::string deviceID = phone.deviceID;  // The stored identifier wins over the hello's.
            phones_->markConnected(deviceID, hello.name);
            admit(from, hello, deviceID);
            return;
        }
    }
    // Saved devices are tried first, so one that is paired already doesn't use up the offer. The
    // secret is stored with the new device, whose next hello then matches in the loop above.
    if (offered_ && offered_->verify(hello.proof)) {
        if (phones_) {
            auto now = ReferenceTime::now();
            auto added = phones_->add({hello.name, hello.deviceID, *offered_, now, now});
            if (!added) {
                serverLog().error("save pairing: {}", added.error());
                // The pairing window stays open with its secret, so the device can try again.
                refuse(from, cannotSave + added.error());
                return;
            }
        }
        serverLog().info("paired with {}", hello.name.str());
        // Cleared only once the pairing is saved, so one offer adds one entry at most.
        offered_.reset();
        admit(from, hello, hello.deviceID);
        if (onPaired) onPaired(hello.name);
        return;
    }
    refuse(from, notPaired);
}

void HostServer::refuse(const std::shared_ptr<MirlConnection>& connection, const std::string& reason) {
    serverLog().info("told the phone: {}", reason);
    connection->send(msg::Error{reason});
    cancelLater(connection);
}

void HostServer::cancelLater(const std::shared_ptr<MirlConnection>& connection) {
    // Kept until its close report, so that its last message leaves before the socket goes.
    leaving_.insert(connection);
    queue_.after(closeDelay, [connection] { connection->connection().cancel(); });
}

void HostServer::letGo(const std::shared_ptr<MirlConnection>& connection) {
    // Goes into leaving_ before the cancel, since the close report is what takes it out again:
    // added afterwards, it could miss that report and stay.
    leaving_.insert(connection);
    connection->connection().cancel();
}

void HostServer::admit(const std::shared_ptr<MirlConnection>& connection, const Hello& hello,
                       const std::string& deviceID) {
    // wantsPrivacy has three cases: true waits for the curtain's answer before admitting, false
    // admits and lowers a curtain this device raised, and unset admits and leaves the curtain
    // alone.
    if (hello.wantsPrivacy == true) {
        admitCovered(connection, hello, deviceID);
        return;
    }
    deviceConnected(connection, hello.name, deviceID);
    // A device that raised the curtain and comes back without wanting it lowers it.
    if (hello.wantsPrivacy == false && curtainOwner_ == deviceID) setPrivacy(false);
}

void HostServer::deviceConnected(const std::shared_ptr<MirlConnection>& connection, const std::string& name,
                                 const std::string& deviceID) {
    input_->endVisit();
    reset();
    if (client_) {
        // Sent while client_ is still the old connection. The same device coming back over a new
        // link isn't told that it was replaced.
        if (clientID_ != deviceID) sendToClient(msg::Replaced{name});
        cancelLater(client_);
    }
    viewport_.reset();
    for (auto window : openTabs_) fitter_.returnWindow(window);
    openTabs_.clear();
    tabs_.clear();
    installed_.clear();
    client_ = connection;
    clientMuted_ = false;
    clientID_ = deviceID;
    clientName_ = name;
    display_.hold();

    auto remote = connection->remoteHost();
    bool overTunnel = remote && Tailscale::isTailscaleAddress(*remote);
    // What was measured on the last link says nothing about this one, so pacing starts afresh, as
    // do the pings.
    pacer_ = LinkPacer(overTunnel ? tunnelStartRate : startRate, maxRate);
    link_ = {false, pacer_.bitrate()};
    pings_.clear();
    ping(connection);
    serverLog().info("connected: {}{}", name, overTunnel ? " over Tailscale" : "");
    report("Connected to " + name);
    if (awayStatus_) connection->send(msg::AwayStatus{*awayStatus_});
    sendPrivacyState();
    loadWindows();
}

void HostServer::connectionClosed(const std::shared_ptr<MirlConnection>& connection,
                                  const std::optional<LinkError>& error) {
    leaving_.erase(connection);
    if (auto it = std::find(silent_.begin(), silent_.end(), connection); it != silent_.end()) {
        if (error) serverLog().info("refused or lost before hello: {}", error->description);
        silent_.erase(it);
    }
    if (connection != client_) return;
    serverLog().info("client closed: {}", error ? error->description : "no error");
    // In seconds, capped at 99: a baseRTT of 0.025 is logged as 25 ms, and one of 500 as 99000 ms.
    double shortest = std::min(99.0, pacer_.baseRTT());
    serverLog().info("link: about {} kbps, {} ms round trip", std::int64_t(pacer_.speed() / 1000),
                     std::int64_t(1000 * shortest));
    // The curtain and curtainOwner_ are left as they are, so admit can still recognise the device
    // that raised it when it returns.
    client_.reset();
    clientMuted_ = false;
    clientID_.reset();
    display_.release();
    input_->endVisit();
    reset();
    openTabs_.clear();
    tabs_.clear();
    showing_.reset();
    if (terminals_) terminals_->detach();
    fitter_.returnAll(!isPaused());
    report(statusText());
}

}  // namespace mirl
