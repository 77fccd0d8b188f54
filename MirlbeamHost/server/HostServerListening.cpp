// The listener: built from the current keys, rebuilt when they change, retried when it fails.

#include "MirlbeamHost/server/HostServer.h"
#include "kit/base/Log.h"

namespace mirl {

// The listener takes its keys when it is made, so a change to the stored phones or the offered
// secret counts only after startListening has run again. startListening hands an immediate failure
// to its caller, and relisten turns that into a delayed retry. A failure reported later arrives
// through listenerStateChanged, which schedules the same retry; both share one attempt counter,
// set back when a listener is ready.
std::vector<PairingSecret> HostServer::keyList() const {
    std::vector<PairingSecret> keys;
    if (phones_)
        for (const auto& phone : phones_->phones()) keys.push_back(phone.secret);
    if (offered_) keys.push_back(*offered_);
    return keys;
}

std::expected<void, LinkError> HostServer::startListening() {
    MIRL_ASSERT_ON(queue_);
    if (listener_) {
        // Connections the old listener accepted stay: only the door is replaced.
        listener_->onState = nullptr;
        // Both callbacks are cleared before the cancel, so nothing the old listener reports while
        // closing reaches the server.
        listener_->onConnection = nullptr;
        listener_->cancel();
        listener_.reset();
    }
    // Being paused counts as success: relisten sees no error and schedules no retry.
    if (isPaused()) {
        fitter_.returnAll(false);
        services_.advertiser.withdraw();
        report(statusText());
        return {};
    }
    fitter_.ensureDisplay();
    auto made = services_.makeListener(MirlConnection::listenerParameters(keyList()), services_.port);
    if (!made) {
        // Nothing listens: devices must not be shown a computer they can't reach.
        services_.advertiser.withdraw();
        return std::unexpected(made.error());
    }
    auto listener = *made;
    advertise();
    listener->onConnection =
        lifetime_([this](std::shared_ptr<Transport> transport) { connectionAccepted(std::move(transport)); });
    // Held weakly, because the listener stores this callback and would otherwise own itself.
    std::weak_ptr<Listener> reporting = listener;
    listener->onState =
        lifetime_([this, reporting](Listener::State state, const std::optional<LinkError>& error) {
            auto from = reporting.lock();
            if (!from || from != listener_) return;  // A replaced listener's news changes nothing.
            listenerStateChanged(state, error);
        });
    // Stored before the start: a state reported at once would otherwise fail the comparison with
    // listener_ and be lost.
    listener_ = listener;
    listener->start();
    return {};
}

void HostServer::advertise() {
    platform::Advertiser::Service service;
    service.name = services_.computerName ? services_.computerName().value_or("Mac") : "Mac";
    service.type = std::string(MirlNetwork::serviceType);
    service.port = services_.port;
    if (phones_) service.txt[std::string(MirlNetwork::txtKey)] = phones_->hostID();
    services_.advertiser.publish(service);
}

void HostServer::relisten() {
    if (auto listening = startListening(); !listening) {
        log("server").error("listen: {}", listening.error().description);
        scheduleRelisten();
    }
}

void HostServer::listenerStateChanged(Listener::State state, const std::optional<LinkError>& error) {
    switch (state) {
        case Listener::State::failed: {
            auto description = error ? error->description : std::string("unknown error");
            log("server").error("listener: {}", description);
            services_.advertiser.withdraw();
            // The counter still holds the failures before this one. If quietFailures were 3, the
            // first three would only be logged and the fourth would be shown.
            if (relistenAttempts_ >= quietFailures) report("Can't accept connections: " + description);
            scheduleRelisten();
            break;
        }
        case Listener::State::ready:
            relistenAttempts_ = 0;
            // An admitted device outlives a change of listener, so its status isn't overwritten.
            if (!client_) report(statusText());
            break;
        case Listener::State::setup:
        case Listener::State::cancelled:
            break;
    }
}

void HostServer::scheduleRelisten() {
    // Counts first, then compares: with a limit of 5, the fifth call still sets a timer and the
    // sixth gives up.
    if (++relistenAttempts_ > relistenLimit) return;
    queue_.after(relistenDelay, lifetime_([this] { relisten(); }));
}

}  // namespace mirl
