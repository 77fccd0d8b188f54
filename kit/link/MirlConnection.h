#pragma once
// One framed, TLS-protected connection between a host and a client. Both ends use it: the host wraps
// each connection its listener accepts, a viewer the one it dials.
//
// Threads: every callback runs on `queue`, and `closed` and `bytesInFlight` are read there. `send`
// may be called from any thread. There is no close operation: an owner cancels `connection()` and
// learns of the end through `onClosed`, which is called at most once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Queue.h"
#include "kit/link/LinkParameters.h"
#include "kit/link/Transport.h"
#include "kit/wire/FrameDecoder.h"
#include "kit/wire/Message.h"

namespace mirl {

class MirlConnection final : public std::enable_shared_from_this<MirlConnection> {
  public:
    /// The most one read takes from the link.
    static constexpr std::size_t maxReadBytes = 0x100000;
    /// How long an unusable network path is given to come back before the link ends.
    static constexpr Duration networkGrace = 2s;

    MirlConnection(std::shared_ptr<Transport> connection, Queue& queue);

    std::function<void(const Message&)> onMessage;
    std::function<void()> onReady;
    /// The end: the transport's or the socket's error, or nothing for a cancel or an orderly end.
    std::function<void(const std::optional<LinkError>&)> onClosed;
    /// When set before `start`, a network path that stays unusable for `networkGrace` ends the link.
    bool endsWithItsNetwork = false;

    void start();
    /// Frames the message on the calling thread, then writes it on the queue. A message sent after the
    /// end is dropped. Failures arrive through `onClosed`.
    void send(const Message& message);

    Transport& connection() { return *connection_; }
    Queue& queue() { return queue_; }
    bool closed() const { return closed_; }
    /// Bytes handed to the transport whose send has not completed.
    std::int64_t bytesInFlight() const { return bytesInFlight_; }
    /// The peer's address without interface zone or IPv4-in-IPv6 prefix; nothing when not known.
    std::optional<std::string> remoteHost() const;

    /// A server's or client's parameters: one pre-shared key per secret, in order.
    static LinkParameters parameters(const std::vector<PairingSecret>& secrets);
    static LinkParameters parameters(const PairingSecret& secret) { return parameters(std::vector{secret}); }
    /// The host's listener: IPv4 only, its port free again at once. With no secret it holds one random
    /// key that nobody knows, so that it runs but refuses every handshake.
    static LinkParameters listenerParameters(std::vector<PairingSecret> secrets);

  private:
    void stateChanged(Transport::State state, const std::optional<LinkError>& error);
    void viabilityChanged(bool viable);
    void receiveNext();
    void received(const Bytes& bytes, bool isComplete, const std::optional<LinkError>& error);
    void write(Bytes frame);
    void end(const std::optional<LinkError>& error);

    std::shared_ptr<Transport> connection_;
    Queue& queue_;
    FrameDecoder decoder_;
    bool closed_ = false;
    bool isViable_ = true;
    std::int64_t bytesInFlight_ = 0;
};

/// The text of a peer's address as the host reasons about it: cut at the first "%" (keeping the
/// first non-empty piece) and without a leading "::ffff:" in any case.
std::string remoteHostText(std::string_view address);

}  // namespace mirl
