#pragma once
// The host's TCP listener. Each accepted socket becomes a `TlsTransport` that has not shaken hands
// yet; the owner wraps it in a `MirlConnection` and starts it.
//
// Threads: made, started, cancelled and reporting on one `AsioQueue`.

#include <asio/ip/tcp.hpp>
#include <expected>
#include <functional>
#include <memory>

#include "kit/base/AsioQueue.h"
#include "kit/link/LinkParameters.h"
#include "kit/link/Listener.h"
#include "kit/link/TlsTransport.h"

namespace mirl {

class MirlListener final : public Listener, public std::enable_shared_from_this<MirlListener> {
  public:
    /// Binds the port (0 picks a free one). Fails at once when the system refuses, e.g. a port in use.
    static std::expected<std::shared_ptr<MirlListener>, LinkError> create(AsioQueue& queue,
                                                                          LinkParameters parameters,
                                                                          std::uint16_t port);

    /// Starts accepting; `ready` follows on the queue.
    void start() override;
    /// Stops accepting; on the queue the port is free again when this returns. Connections accepted
    /// already are not touched.
    void cancel() override;
    std::uint16_t port() const { return port_; }

    MirlListener(AsioQueue& queue, LinkParameters parameters, asio::ip::tcp::acceptor acceptor);

  private:
    void accept();

    AsioQueue& queue_;
    LinkParameters parameters_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_;
    State state_ = State::setup;
};

}  // namespace mirl
