/*
 * Carries messages over a transport in both directions. Outgoing ones are framed by the caller and
 * written on the queue; incoming bytes pass through the frame decoder to onMessage. Reads run one
 * at a time, each handled chunk asking for the next. Errors, cancels and a lost network meet in
 * end, which reports just the first of them.
 */
#include "kit/link/MirlConnection.h"

#include <cerrno>

#include "kit/base/Text.h"

namespace mirl {

MirlConnection::MirlConnection(std::shared_ptr<Transport> connection, Queue& queue)
    : connection_(std::move(connection)), queue_(queue) {}

// The object must already be held by a shared_ptr: otherwise the weak pointer is empty and the
// handlers do nothing. They are installed before the transport starts so that no early state is
// missed.
void MirlConnection::start() {
    auto self = weak_from_this();
    connection_->setStateHandler([self](Transport::State state, const std::optional<LinkError>& error) {
        if (auto me = self.lock()) me->stateChanged(state, error);
    });
    if (endsWithItsNetwork) {
        connection_->setViabilityHandler([self](bool viable) {
            if (auto me = self.lock()) me->viabilityChanged(viable);
        });
    }
    connection_->start();
    receiveNext();
}

void MirlConnection::stateChanged(Transport::State state, const std::optional<LinkError>& error) {
    switch (state) {
        case Transport::State::failed:
            // Reporting comes before the cancel, so the owner gets this error and a later
            // cancelled state changes nothing.
            end(error);
            // A refused handshake is final: nothing is left to retry, so the connection goes.
            if (error && error->isTls()) connection_->cancel();
            break;
        case Transport::State::ready:
            if (onReady) onReady();
            break;
        case Transport::State::cancelled:
            end(std::nullopt);
            break;
        case Transport::State::setup:
        case Transport::State::preparing:
            break;
    }
}

void MirlConnection::viabilityChanged(bool viable) {
    isViable_ = viable;
    if (viable) return;
    // The weak pointer lets the connection be destroyed during the grace period; the timer then
    // does nothing.
    queue_.after(networkGrace, [self = weak_from_this()] {
        auto me = self.lock();
        if (!me || me->isViable_) return;
        me->end(LinkError::posix(ENETDOWN));
        me->connection_->cancel();
    });
}

void MirlConnection::send(const Message& message) {
    Bytes frame = message.framed();
    // The strong reference keeps the connection alive until the write has run, even if the owner
    // lets go right after sending.
    queue_.async(
        [self = shared_from_this(), frame = std::move(frame)]() mutable { self->write(std::move(frame)); });
}

void MirlConnection::write(Bytes frame) {
    if (closed_) return;
    // The size is taken before the frame is moved away. Completion subtracts the same number, on
    // failure too, so the count stays balanced.
    auto size = static_cast<std::int64_t>(frame.size());
    bytesInFlight_ += size;
    connection_->send(std::move(frame),
                      [self = weak_from_this(), size](const std::optional<LinkError>& error) {
                          auto me = self.lock();
                          if (!me) return;
                          me->bytesInFlight_ -= size;
                          if (error) me->end(error);
                      });
}

void MirlConnection::receiveNext() {
    connection_->receive(1, maxReadBytes,
                         [self = weak_from_this()](const Bytes& bytes, bool isComplete,
                                                   const std::optional<LinkError>& error) {
                             if (auto me = self.lock()) me->received(bytes, isComplete, error);
                         });
}

void MirlConnection::received(const Bytes& bytes, bool isComplete, const std::optional<LinkError>& error) {
    // Bytes are handled before the end is looked at, because a last read can bring both; its
    // messages then arrive ahead of onClosed.
    if (!bytes.empty()) {
        auto payloads = decoder_.feed(bytes);
        if (!payloads) {
            // A peer announcing more than any frame may hold is not talking this protocol.
            connection_->cancel();
            return;
        }
        for (const auto& payload : *payloads) {
            auto message = Message::decode(payload);
            // A payload that does not decode is skipped and the link stays open.
            if (message && onMessage) onMessage(*message);
        }
    }
    if (isComplete || error) {
        end(error);
        connection_->cancel();
        return;
    }
    receiveNext();
}

void MirlConnection::end(const std::optional<LinkError>& error) {
    if (closed_) return;
    // Set before the callback, so an onClosed that leads back here finds the connection closed and
    // is not called again.
    closed_ = true;
    if (onClosed) onClosed(error);
}

std::optional<std::string> MirlConnection::remoteHost() const {
    auto peer = connection_->pathRemote();
    if (!peer) peer = connection_->endpoint();
    if (!peer) return std::nullopt;
    return remoteHostText(peer->host);
}

std::string remoteHostText(std::string_view address) {
    std::string_view host;
    // Empty pieces are passed over: "a%b" gives "a", "%b" gives "b", and "%" or an empty text
    // gives an empty host.
    for (std::size_t start = 0; start <= address.size();) {
        auto end = address.find('%', start);
        if (end == std::string_view::npos) end = address.size();
        if (end > start) {
            host = address.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    constexpr std::string_view mapped = "::ffff:";
    // The length check keeps host[i] in range for shorter texts.
    if (host.size() >= mapped.size()) {
        bool isMapped = true;
        for (std::size_t i = 0; i < mapped.size(); ++i)
            if (asciiLower(host[i]) != mapped[i]) isMapped = false;
        if (isMapped) host.remove_prefix(mapped.size());
    }
    return std::string(host);
}

LinkParameters MirlConnection::parameters(const std::vector<PairingSecret>& secrets) {
    LinkParameters parameters;
    // Copies of the parameters share this one context.
    parameters.tls = std::make_shared<const TlsContext>(secrets);
    return parameters;
}

LinkParameters MirlConnection::listenerParameters(std::vector<PairingSecret> secrets) {
    // The list is taken by value, so the random secret does not show up in the caller's.
    if (secrets.empty()) secrets.push_back(PairingSecret::random());
    // The class name is needed because the local variable hides the function of the same name.
    LinkParameters parameters = MirlConnection::parameters(secrets);
    parameters.reuseLocalEndpoint = true;
    parameters.ipv4Only = true;
    return parameters;
}

}  // namespace mirl
