#pragma once
// One TCP+TLS byte stream, as the connection above it needs it. The real one is `TlsTransport`; tests
// script a fake.
//
// Threads: a transport belongs to the queue it was made for. Every handler and completion runs there,
// and every call but `cancel` is made there. `cancel` may come from any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kit/base/Bytes.h"
#include "kit/link/LinkError.h"

namespace mirl {

/// An address and port. `host` is an address in its usual text form, or a name to look up.
struct HostPort {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const HostPort&) const = default;
};

class Transport {
  public:
    enum class State {
        setup,      ///< Made, not started.
        preparing,  ///< Connecting, or shaking hands.
        ready,      ///< The handshake is done; bytes flow.
        failed,     ///< Connecting or the handshake failed, or the socket broke; comes with an error.
        cancelled,  ///< `cancel` was called. Always the last report.
    };
    using StateHandler = std::function<void(State, const std::optional<LinkError>&)>;
    /// Bytes that arrived (possibly none), whether the peer ended its side, and an error if reading failed.
    using ReceiveHandler = std::function<void(Bytes, bool isComplete, const std::optional<LinkError>&)>;
    using SendCompletion = std::function<void(const std::optional<LinkError>&)>;

    virtual ~Transport() = default;

    virtual void setStateHandler(StateHandler handler) = 0;
    /// Told whether the network path to the peer is usable, each time that changes.
    virtual void setViabilityHandler(std::function<void(bool)> handler) = 0;
    /// Connects (a client) or shakes hands (an accepted connection), reporting through the state handler.
    virtual void start() = 0;
    /// One read of at least `minimum` and at most `maximum` bytes; ask for the next after this one completed.
    virtual void receive(std::size_t minimum, std::size_t maximum, ReceiveHandler handler) = 0;
    /// Queues the bytes; the completion comes once the system has taken them all, or they failed.
    virtual void send(Bytes bytes, SendCompletion completion) = 0;
    /// Ends the connection: reports `cancelled`, fails the sends still queued and drops a pending read.
    virtual void cancel() = 0;

    /// The peer's address while connected.
    virtual std::optional<HostPort> pathRemote() const = 0;
    /// What the connection was made with: the dialled address, or the peer of an accepted one.
    virtual std::optional<HostPort> endpoint() const = 0;
};

}  // namespace mirl
