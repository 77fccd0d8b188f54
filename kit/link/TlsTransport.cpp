/*
 * Carries bytes over one TLS connection on a non-blocking socket. `start` takes a dialled link
 * through resolve and connect, and an accepted one directly, to `connected`, which sets up the TLS
 * object. From there `pump` drives the work: it shakes hands, reads for the pending `receive_` and
 * writes from `sends_`, and `arm` waits for the direction OpenSSL asked for, which leads back to
 * `pump`. Errors end the link through `fail`, the owner's wish through `cancel`. The state is
 * shared without a lock, so calls belong on the queue.
 */
#include "kit/link/TlsTransport.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <cerrno>
#include <climits>
#include <utility>

#include "kit/link/PathWatch.h"

namespace mirl {
namespace {

/// The first read buffer; it grows towards the caller's maximum while data keeps coming.
constexpr std::size_t firstReadBytes = std::size_t(64) * 1024;

void setOption(int fd, int level, int name, int value) {
    // A refused option costs only that tuning; the link still works.
    (void)::setsockopt(fd, level, name, &value, sizeof value);
}

/// Keeps SIGPIPE off the calling thread while the secure layer writes to a socket whose peer may have
/// gone: the write then fails with EPIPE, which ends the link, instead of the signal ending the
/// program. A SIGPIPE raised meanwhile is taken before the thread's mask comes back; errno is kept
/// for the caller's reading of the failure.
class PipeSignalHold {
  public:
    PipeSignalHold() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was pending before is not ours to take, and the destructor leaves it.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~PipeSignalHold() {
        int error = errno;
        sigset_t pending;
        sigpending(&pending);
        if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &now) == -1 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
        errno = error;
    }
    PipeSignalHold(const PipeSignalHold&) = delete;
    PipeSignalHold& operator=(const PipeSignalHold&) = delete;

  private:
    sigset_t pipe_{};
    sigset_t old_{};
    bool wasPending_ = false;
};

}  // namespace

std::shared_ptr<TlsTransport> TlsTransport::dial(AsioQueue& queue, LinkParameters parameters,
                                                 HostPort endpoint) {
    return std::make_shared<TlsTransport>(queue, std::move(parameters), std::move(endpoint),
                                          asio::ip::tcp::socket(queue.context()), true);
}

std::shared_ptr<TlsTransport> TlsTransport::accepted(AsioQueue& queue, LinkParameters parameters,
                                                     asio::ip::tcp::socket socket) {
    std::optional<HostPort> peer;
    std::error_code error;
    auto remote = socket.remote_endpoint(error);
    if (!error) peer = HostPort{remote.address().to_string(), remote.port()};
    return std::make_shared<TlsTransport>(queue, std::move(parameters), std::move(peer), std::move(socket),
                                          false);
}

TlsTransport::TlsTransport(AsioQueue& queue, LinkParameters parameters, std::optional<HostPort> endpoint,
                           asio::ip::tcp::socket socket, bool isClient)
    : queue_(queue),
      parameters_(std::move(parameters)),
      endpoint_(std::move(endpoint)),
      socket_(std::move(socket)),
      resolver_(queue.context()),
      isClient_(isClient) {}

TlsTransport::~TlsTransport() {
    // Frees the TLS object only: a descriptor given by `SSL_set_fd` stays `socket_`'s to close.
    if (ssl_) SSL_free(ssl_);
}

void TlsTransport::setViabilityHandler(std::function<void(bool)> handler) {
    onViability_ = std::move(handler);
    if (state_ == State::ready) startPathWatch();
}

void TlsTransport::start() {
    if (state_ != State::setup) return;
    // `report` stores the state first, and the handlers in `connect` go on only while it is
    // `preparing`.
    report(State::preparing);
    if (isClient_) {
        connect();
    } else {
        connected();
    }
}

void TlsTransport::connect() {
    if (!endpoint_) return fail(LinkError::posix(EDESTADDRREQ));
    auto self = weak_from_this();
    resolver_.async_resolve(
        endpoint_->host, std::to_string(endpoint_->port), asio::ip::resolver_base::numeric_service,
        [self](const std::error_code& error, const asio::ip::tcp::resolver::results_type& results) {
            auto me = self.lock();
            // `cancel` may have run during the lookup; without the check the connect would reopen
            // the closed socket.
            if (!me || me->state_ != State::preparing) return;
            if (error)
                return me->fail(
                    LinkError::posix(error == asio::error::host_not_found ? EHOSTUNREACH : error.value()));
            asio::async_connect(me->socket_, results,
                                [self](const std::error_code& connectError, const auto&) {
                                    auto again = self.lock();
                                    if (!again || again->state_ != State::preparing) return;
                                    if (connectError)
                                        return again->fail(LinkError::posix(connectError.value()));
                                    again->connected();
                                });
        });
}

void TlsTransport::connected() {
    std::error_code error;
    // OpenSSL uses the descriptor directly, and on a blocking one its calls would hold up the
    // whole queue instead of returning WANT_READ or WANT_WRITE.
    socket_.non_blocking(true, error);
    if (error) return fail(LinkError::posix(error.value()));
    int fd = socket_.native_handle();
    setOption(fd, IPPROTO_TCP, TCP_NODELAY, parameters_.noDelay ? 1 : 0);
    setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    // The kernel counts idle and interval in seconds and drops a silent peer after idle plus
    // interval times probes: 10, 5 and 3 would give 25 s.
    setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, int(parameters_.keepAliveIdle.count()));
    setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, int(parameters_.keepAliveInterval.count()));
    setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, parameters_.keepAliveProbes);
    setOption(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, parameters_.notSentLowWaterBytes);
    setOption(fd, IPPROTO_IP, IP_TOS, parameters_.typeOfService);

    ssl_ = SSL_new(parameters_.tls->native());
    if (!ssl_ || SSL_set_fd(ssl_, fd) != 1) return fail(LinkError::tls("cannot set up the secure layer"));
    if (isClient_) {
        SSL_set_connect_state(ssl_);
    } else {
        SSL_set_accept_state(ssl_);
    }
    pump();
}

// Does what the state allows until OpenSSL has to wait, then arms the waits. The two wishes are
// cleared first because each call into OpenSSL states them afresh, and a stale one would wake the
// queue for nothing.
void TlsTransport::pump() {
    wantRead_ = wantWrite_ = false;
    if (state_ == State::preparing) {
        handshake();
    } else if (state_ == State::ready) {
        if (receive_) readSome();
        if (state_ == State::ready && !sends_.empty()) writeSome();
    }
    arm();
}

void TlsTransport::schedulePump() {
    if (pumpScheduled_) return;
    pumpScheduled_ = true;
    asio::post(queue_.context(), [self = weak_from_this()] {
        auto me = self.lock();
        if (!me) return;
        // Cleared before the pump, so a request made by a handler inside it can post another.
        me->pumpScheduled_ = false;
        me->pump();
    });
}

void TlsTransport::arm() {
    if (state_ != State::preparing && state_ != State::ready) return;
    auto self = weak_from_this();
    // One wait per direction at a time. The flag is a member held by reference, so the handler
    // touches it only after the lock has shown that the object still lives.
    auto waitFor = [&](asio::socket_base::wait_type type, bool& waiting) {
        waiting = true;
        socket_.async_wait(type, [self, &waiting](const std::error_code& error) {
            auto me = self.lock();
            if (!me) return;
            waiting = false;
            if (!error) me->pump();
        });
    };
    if (wantRead_ && !readWaiting_) waitFor(asio::socket_base::wait_read, readWaiting_);
    if (wantWrite_ && !writeWaiting_) waitFor(asio::socket_base::wait_write, writeWaiting_);
}

void TlsTransport::handshake() {
    // SSL_get_error also looks at the thread's error queue, where an old entry would turn a plain
    // WANT_READ into a failure.
    ERR_clear_error();
    int result = 0;
    {
        PipeSignalHold hold;
        result = SSL_do_handshake(ssl_);
    }
    if (result == 1) {
        report(State::ready);
        if (onViability_) startPathWatch();
        if (state_ == State::ready) {
            // Serves requests made before the link was up. Data may also have come with the end of
            // the handshake and sit inside OpenSSL, where no socket wait would tell of it.
            if (receive_) readSome();
            if (state_ == State::ready && !sends_.empty()) writeSome();
        }
        return;
    }
    switch (SSL_get_error(ssl_, result)) {
        case SSL_ERROR_WANT_READ:
            wantRead_ = true;
            return;
        case SSL_ERROR_WANT_WRITE:
            wantWrite_ = true;
            return;
        default:
            fail(lastError(result, true));
    }
}

void TlsTransport::receive(std::size_t minimum, std::size_t maximum, ReceiveHandler handler) {
    // A minimum of 0 becomes 1, so empty bytes reach the handler only with an end or an error.
    // `minimum` must not exceed `maximum`: reading stops at `maximum` while the handler waits for
    // `minimum`.
    receive_ = PendingReceive{
        std::max<std::size_t>(minimum, 1), std::max<std::size_t>(maximum, 1), std::move(handler), {}, 0};
    // Asked for from inside the last read's handler, as a rule: going on later keeps the stack flat.
    if (state_ == State::ready) schedulePump();
}

void TlsTransport::readSome() {
    if (!receive_) return;
    PendingReceive& pending = *receive_;
    Bytes& buffer = pending.buffer;
    if (buffer.empty()) buffer.resize(std::min(pending.maximum, firstReadBytes));
    bool complete = false;
    std::optional<LinkError> error;
    // Reading may write too: the secure layer answers its peer's key updates.
    PipeSignalHold hold;
    while (pending.got < pending.maximum) {
        // Doubles up to the maximum: for 200 KiB the sizes are 64, 128 and 200.
        if (pending.got == buffer.size()) buffer.resize(std::min(pending.maximum, buffer.size() * 2));
        ERR_clear_error();
        int n = SSL_read(ssl_, buffer.data() + pending.got,
                         int(std::min<std::size_t>(buffer.size() - pending.got, INT_MAX)));
        if (n > 0) {
            // Goes on until OpenSSL has nothing more, because bytes already decrypted do not make
            // the socket readable again.
            pending.got += std::size_t(n);
            continue;
        }
        int kind = SSL_get_error(ssl_, n);
        if (kind == SSL_ERROR_WANT_READ) {
            wantRead_ = true;
        } else if (kind == SSL_ERROR_WANT_WRITE) {
            wantWrite_ = true;
        } else if (kind == SSL_ERROR_ZERO_RETURN) {
            complete = true;  // The peer closed its side, with or without saying so first.
        } else {
            error = lastError(n, false);
        }
        break;
    }
    if (pending.got < pending.minimum && !complete && !error) return;  // Keep what came; wait for more.
    buffer.resize(pending.got);
    // Everything is moved out and `receive_` emptied before the call, so the handler can ask for
    // the next read; `pending` and `buffer` are dangling after the reset.
    Bytes bytes = std::move(buffer);
    auto handler = std::move(pending.handler);
    receive_.reset();
    // Enough has come: the socket is left unread until the next `receive`, which lets TCP slow the
    // peer down.
    wantRead_ = false;
    handler(std::move(bytes), complete, error);
    // The handler has had the error with the last bytes; a receive it has just added is answered
    // by `fail`.
    if (error) fail(*error);
}

void TlsTransport::send(Bytes bytes, SendCompletion completion) {
    if (state_ == State::failed || state_ == State::cancelled) {
        if (completion) completion(LinkError::posix(state_ == State::cancelled ? ECANCELED : EPIPE));
        return;
    }
    sends_.push_back({std::move(bytes), 0, std::move(completion)});
    // With sends ahead in the queue, a pump or a wait for the socket is already under way.
    if (state_ == State::ready && sends_.size() == 1) schedulePump();
}

void TlsTransport::writeSome() {
    while (!sends_.empty() && state_ == State::ready) {
        auto& next = sends_.front();
        while (next.written < next.bytes.size()) {
            ERR_clear_error();
            std::size_t left = next.bytes.size() - next.written;
            int n = 0;
            {
                PipeSignalHold hold;
                n = SSL_write(ssl_, next.bytes.data() + next.written,
                              int(std::min<std::size_t>(left, INT_MAX)));
            }
            if (n > 0) {
                next.written += std::size_t(n);
                continue;
            }
            int kind = SSL_get_error(ssl_, n);
            // `written` stays as it is, so the next attempt passes the same pointer and length, as
            // OpenSSL expects of a retry.
            if (kind == SSL_ERROR_WANT_WRITE) {
                wantWrite_ = true;
                return;
            }
            if (kind == SSL_ERROR_WANT_READ) {
                wantRead_ = true;
                return;
            }
            return fail(lastError(n, false));
        }
        // Popped before the call because the completion may send again. It means that OpenSSL took
        // the bytes, not that the peer has them.
        auto completion = std::move(next.completion);
        sends_.pop_front();
        if (completion) completion(std::nullopt);
    }
}

void TlsTransport::cancel() {
    asio::post(queue_.context(), [self = weak_from_this()] {
        auto me = self.lock();
        if (!me || me->state_ == State::cancelled) return;
        // Say goodbye when the link is up, so that the peer sees an orderly end; best effort only.
        if (me->state_ == State::ready && me->ssl_) {
            ERR_clear_error();
            PipeSignalHold hold;
            // Called once: it sends the closing alert and does not wait for the peer's.
            SSL_shutdown(me->ssl_);
        }
        me->close();
        // `report` does not store the end states, so it is set here, ahead of the handler.
        me->state_ = State::cancelled;
        me->report(State::cancelled);
        // The receive handler is dropped without a call, while the sends complete with ECANCELED.
        me->receive_.reset();
        auto sends = std::exchange(me->sends_, {});
        for (auto& pending : sends)
            if (pending.completion) pending.completion(LinkError::posix(ECANCELED));
    });
}

void TlsTransport::fail(const LinkError& error) {
    if (state_ == State::failed || state_ == State::cancelled) return;
    // Set first, so that a handler calling back in finds the link ended and only the first error
    // is reported.
    state_ = State::failed;
    close();
    report(State::failed, error);
    if (receive_) {
        auto handler = std::move(receive_->handler);
        receive_.reset();
        handler({}, false, error);
    }
    // Emptied before the loop: a completion that calls `send` is answered at once and does not
    // touch the list.
    auto sends = std::exchange(sends_, {});
    for (auto& pending : sends)
        if (pending.completion) pending.completion(error);
}

void TlsTransport::close() {
    pathWatch_.reset();
    std::error_code ignored;
    resolver_.cancel();
    socket_.close(ignored);
}

void TlsTransport::report(State state, const std::optional<LinkError>& error) {
    if (state != State::cancelled && state != State::failed) state_ = state;
    if (onState_) onState_(state, error);
}

std::optional<HostPort> TlsTransport::pathRemote() const {
    std::error_code error;
    // Asked of the socket, since `endpoint_` of a dialled link holds the host as it was given,
    // perhaps a name.
    auto remote = socket_.remote_endpoint(error);
    if (error) return std::nullopt;
    return HostPort{remote.address().to_string(), remote.port()};
}

void TlsTransport::startPathWatch() {
    std::error_code error;
    auto local = socket_.local_endpoint(error);
    if (error || pathWatch_) return;
    pathWatch_ = std::make_unique<PathWatch>(queue_.context(), local.address(),
                                             [self = weak_from_this()](bool viable) {
                                                 if (auto me = self.lock(); me && me->onViability_)
                                                     me->onViability_(viable);
                                             });
}

LinkError TlsTransport::lastError(int result, bool duringHandshake) {
    int savedErrno = errno;
    unsigned long code = ERR_peek_last_error();
    if (code != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        const char* reason = ERR_reason_error_string(code);
        ERR_clear_error();
        return LinkError::tls(reason ? reason : text);
    }
    // No TLS error recorded: the socket itself failed, or the peer went away mid-handshake.
    int socketError = (result < 0 && savedErrno != 0) ? savedErrno : EPIPE;
    // For a handshake, result 0 is told as a closed connection, and -1 with ECONNRESET as that
    // error's text; otherwise -1 keeps its code and 0 becomes EPIPE.
    if (duringHandshake)
        return LinkError::tls(result == 0 || savedErrno == 0
                                  ? "the peer closed the connection during the handshake"
                                  : LinkError::posix(socketError).description);
    return LinkError::posix(socketError);
}

}  // namespace mirl
