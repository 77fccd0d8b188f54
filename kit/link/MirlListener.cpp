/*
 * Binds a TCP port and hands each connection it takes, as a `TlsTransport`, to `onConnection`.
 * `create` makes the system calls that can be refused, so `start` has only to report `ready` and
 * begin accepting, with one accept outstanding at a time. The queue's handlers hold weak pointers,
 * so a pending accept does not keep the listener alive, and the accept handler checks `state_`, so
 * one that arrives after `cancel` does nothing.
 */
#include "kit/link/MirlListener.h"

#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>
#include <cerrno>

namespace mirl {
namespace {

/// Errors of one incoming connection that do not say anything about the listener itself.
bool isTransient(const std::error_code& error) {
    // Linux passes errors already pending on the new connection through accept, so EHOSTUNREACH
    // here concerns one peer. EMFILE is not in the list and ends the listener.
    int code = error.value();
    return code == ECONNABORTED || code == EPROTO || code == EPERM || code == EINTR || code == EAGAIN ||
           code == ENETDOWN || code == ENOPROTOOPT || code == EHOSTDOWN || code == ENONET ||
           code == EHOSTUNREACH || code == EOPNOTSUPP || code == ENETUNREACH;
}

}  // namespace

std::expected<std::shared_ptr<MirlListener>, LinkError> MirlListener::create(AsioQueue& queue,
                                                                             LinkParameters parameters,
                                                                             std::uint16_t port) {
    asio::ip::tcp::acceptor acceptor(queue.context());
    std::error_code error;
    auto protocol = parameters.ipv4Only ? asio::ip::tcp::v4() : asio::ip::tcp::v6();
    acceptor.open(protocol, error);
    if (!error && parameters.reuseLocalEndpoint)
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
    // The IPv6 socket takes IPv4 peers as well, as mapped addresses. This has to be set before the
    // bind.
    if (!error && !parameters.ipv4Only) acceptor.set_option(asio::ip::v6_only(false), error);
    if (!error) acceptor.bind(asio::ip::tcp::endpoint(protocol, port), error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    // The first failure skips the steps after it, so its code is the one returned; the local
    // acceptor closes itself.
    if (error) return std::unexpected(LinkError::posix(error.value()));
    return std::make_shared<MirlListener>(queue, std::move(parameters), std::move(acceptor));
}

MirlListener::MirlListener(AsioQueue& queue, LinkParameters parameters, asio::ip::tcp::acceptor acceptor)
    : queue_(queue), parameters_(std::move(parameters)), acceptor_(std::move(acceptor)) {
    std::error_code error;
    // Asked of the socket, because a requested port 0 has become a real one by now.
    port_ = acceptor_.local_endpoint(error).port();
}

void MirlListener::start() {
    asio::post(queue_.context(), [self = weak_from_this()] {
        auto me = self.lock();
        if (!me || me->state_ != State::setup) return;
        me->state_ = State::ready;
        if (me->onState) me->onState(State::ready, std::nullopt);
        // If `onState` has just cancelled, this accept fails on the closed acceptor and its
        // handler stops at the state check.
        me->accept();
    });
}

void MirlListener::accept() {
    acceptor_.async_accept(
        [self = weak_from_this()](const std::error_code& error, asio::ip::tcp::socket socket) {
            auto me = self.lock();
            if (!me || me->state_ != State::ready) return;
            if (!error) {
                if (me->onConnection)
                    me->onConnection(TlsTransport::accepted(me->queue_, me->parameters_, std::move(socket)));
            } else if (!isTransient(error)) {
                // Out of descriptors or memory, or the socket broke: the owner decides when to listen again.
                me->state_ = State::failed;
                if (me->onState) me->onState(State::failed, LinkError::posix(error.value()));
                return;
            }
            me->accept();
        });
}

void MirlListener::cancel() {
    // Closed at once when called on the queue, so that a new listener can take the port right away.
    auto stop = [self = weak_from_this()] {
        auto me = self.lock();
        if (!me || me->state_ == State::cancelled) return;
        me->state_ = State::cancelled;
        std::error_code ignored;
        me->acceptor_.close(ignored);
        // Reported in a later turn of the queue, so `onState` does not run inside the caller's
        // `cancel`.
        asio::post(me->queue_.context(), [self] {
            if (auto again = self.lock(); again && again->onState)
                again->onState(State::cancelled, std::nullopt);
        });
    };
    if (queue_.isCurrent()) {
        stop();
    } else {
        asio::post(queue_.context(), stop);
    }
}

}  // namespace mirl
