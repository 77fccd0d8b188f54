#pragma once
// The real transport: TLS over a TCP socket, driven by the queue's Asio reactor.
//
// OpenSSL works directly on the non-blocking socket: a call that would block makes the transport
// wait for the socket to become readable or writable, then try again. Only one read is outstanding;
// sends go out one after another, each completed once the kernel has taken all of its bytes.

#include <asio/ip/tcp.hpp>
#include <deque>
#include <memory>

#include "kit/base/AsioQueue.h"
#include "kit/link/LinkParameters.h"
#include "kit/link/Transport.h"

struct ssl_st;

namespace mirl {

class PathWatch;

class TlsTransport final : public Transport, public std::enable_shared_from_this<TlsTransport> {
  public:
    /// A client that will dial `endpoint` when started.
    static std::shared_ptr<TlsTransport> dial(AsioQueue& queue, LinkParameters parameters, HostPort endpoint);
    /// A connection a listener accepted; started, it shakes hands as the server.
    static std::shared_ptr<TlsTransport> accepted(AsioQueue& queue, LinkParameters parameters,
                                                  asio::ip::tcp::socket socket);
    ~TlsTransport() override;

    void setStateHandler(StateHandler handler) override { onState_ = std::move(handler); }
    void setViabilityHandler(std::function<void(bool)> handler) override;
    void start() override;
    void receive(std::size_t minimum, std::size_t maximum, ReceiveHandler handler) override;
    void send(Bytes bytes, SendCompletion completion) override;
    void cancel() override;
    std::optional<HostPort> pathRemote() const override;
    std::optional<HostPort> endpoint() const override { return endpoint_; }

    TlsTransport(AsioQueue& queue, LinkParameters parameters, std::optional<HostPort> endpoint,
                 asio::ip::tcp::socket socket, bool isClient);

  private:
    struct PendingSend {
        Bytes bytes;
        std::size_t written = 0;
        SendCompletion completion;
    };
    struct PendingReceive {
        std::size_t minimum;
        std::size_t maximum;
        ReceiveHandler handler;
        Bytes buffer;         ///< What has arrived for this read so far.
        std::size_t got = 0;  ///< How much of `buffer` holds data.
    };
    void connect();
    void connected();
    /// Moves the handshake, the pending read and the queued sends on as far as the socket allows, then
    /// waits for whatever readiness they need.
    void pump();
    void schedulePump();
    void handshake();
    void readSome();
    void writeSome();
    void arm();
    void fail(const LinkError& error);
    void close();
    void report(State state, const std::optional<LinkError>& error = std::nullopt);
    void startPathWatch();
    /// The error of a failed OpenSSL call, from its error queue or errno.
    LinkError lastError(int result, bool duringHandshake);

    AsioQueue& queue_;
    LinkParameters parameters_;
    std::optional<HostPort> endpoint_;
    asio::ip::tcp::socket socket_;
    asio::ip::tcp::resolver resolver_;
    bool isClient_;
    ssl_st* ssl_ = nullptr;
    State state_ = State::setup;
    bool readWaiting_ = false;
    bool writeWaiting_ = false;
    bool wantRead_ = false;
    bool wantWrite_ = false;
    bool pumpScheduled_ = false;

    StateHandler onState_;
    std::function<void(bool)> onViability_;
    std::unique_ptr<PathWatch> pathWatch_;
    std::optional<PendingReceive> receive_;
    std::deque<PendingSend> sends_;
};

}  // namespace mirl
