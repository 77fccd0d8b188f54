// The real link: OpenSSL over loopback TCP, between a listener and clients of our own, and against
// the openssl command-line client.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "kit/link/MirlConnection.h"
#include "kit/link/MirlListener.h"

namespace mirl {
namespace {

// An upper limit and not a delay: waits return as soon as their condition holds, so a generous
// value costs time only when a test fails.
constexpr auto patience = std::chrono::seconds(10);

/// Collects what happens on the queue, for the test thread to wait on.
struct Events {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Message> messages;
    // One entry per onClosed call, empty when the link ended without an error. Keeping a list
    // instead of a flag makes a repeated close visible.
    std::vector<std::optional<LinkError>> closes;
    int readies = 0;

    // The condition is tested before the first wait, so an event that came earlier is not missed.
    // It runs with the mutex held and must not call update or waitFor itself. The result is false
    // if patience runs out first.
    template <class Pred>
    bool waitFor(Pred pred) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, patience, [&] { return pred(*this); });
    }
    // Changes are made under the lock and announced after it is released, so a woken waiter does
    // not run straight into a held mutex.
    void update(auto f) {
        {
            std::lock_guard lock(mutex);
            f(*this);
        }
        changed.notify_all();
    }
};

// Sets the callbacks but leaves start to the caller, so nothing can happen before they are in
// place. They hold events by reference, so it must outlive the connection's last callback.
std::shared_ptr<MirlConnection> wire(std::shared_ptr<Transport> transport, Queue& queue, Events& events) {
    auto connection = std::make_shared<MirlConnection>(std::move(transport), queue);
    connection->onMessage = [&events](const Message& m) {
        events.update([&](Events& e) { e.messages.push_back(m); });
    };
    connection->onReady = [&events] { events.update([](Events& e) { ++e.readies; }); };
    connection->onClosed = [&events](const std::optional<LinkError>& error) {
        events.update([&](Events& e) { e.closes.push_back(error); });
    };
    return connection;
}

/// A listener on a free loopback port whose accepted connections are wired to `server` events.
class Host {
  public:
    /// With `handshakeOnly`, accepted connections shake hands and are never read from.
    explicit Host(std::vector<PairingSecret> secrets, bool handshakeOnly = false)
        : handshakeOnly_(handshakeOnly), queue_("test.host") {
        listen(std::move(secrets));
    }
    // Cancelling and releasing are separate turns on the queue, which lets work queued by the
    // cancelling run while the objects still exist. Both happen on the queue because the handlers
    // use the same members there.
    ~Host() {
        queue_.sync([this] {
            for (auto& c : connections_) c->connection().cancel();
            for (auto& t : stalled_) t->cancel();
            if (listener_) listener_->cancel();
        });
        queue_.sync([this] {
            connections_.clear();
            stalled_.clear();
            listener_.reset();
        });
    }

    // Can be called again to change the accepted secrets on the same port. The first call passes
    // port 0 and the system picks one, which port_ keeps for later calls. The old listener is
    // cancelled before the new one is made, since both want that port. Connections already
    // accepted are left as they are.
    void listen(std::vector<PairingSecret> secrets) {
        queue_.sync([&] {
            if (listener_) listener_->cancel();
            auto made =
                MirlListener::create(queue_, MirlConnection::listenerParameters(std::move(secrets)), port_);
            // A fatal assertion returns from this lambda alone; the constructor or test that
            // called listen carries on.
            ASSERT_TRUE(made) << made.error().description;
            listener_ = *made;
            port_ = listener_->port();
            // Set before start, so that the first client to arrive finds a handler.
            listener_->onConnection = [this](std::shared_ptr<Transport> transport) {
                // The transport is started but nobody calls receive on it, so whatever the peer
                // sends piles up. Holding it in stalled_ keeps it alive for as long as the host.
                if (handshakeOnly_) {
                    transport->start();
                    stalled_.push_back(std::move(transport));
                    return;
                }
                auto connection = wire(std::move(transport), queue_, events);
                connections_.push_back(connection);
                connection->start();
            };
            listener_->start();
        });
    }
    void sendToAll(const Message& m) {
        queue_.sync([&] {
            for (auto& c : connections_) c->send(m);
        });
    }
    // Ends the links from the host's side but keeps the connections in the list; the destructor
    // releases them.
    void cancelAll() {
        queue_.sync([&] {
            for (auto& c : connections_) c->connection().cancel();
        });
    }

    std::uint16_t port() const { return port_; }
    AsioQueue& queue() { return queue_; }
    Events events;

  private:
    const bool handshakeOnly_;
    std::vector<std::shared_ptr<Transport>> stalled_;
    // Declared after events and therefore destroyed before it, so the callbacks' target outlasts
    // the queue they run on.
    AsioQueue queue_;
    std::shared_ptr<MirlListener> listener_;
    std::vector<std::shared_ptr<MirlConnection>> connections_;
    std::uint16_t port_ = 0;
};

// Dials as soon as it is constructed and does not wait for the handshake, so tests wait on events
// for readiness or a close. Like Host, it cancels and then releases the connection in two turns on
// its queue.
class Client {
  public:
    Client(const PairingSecret& secret, std::uint16_t port) : queue_("test.client") {
        queue_.sync([&] {
            connection_ =
                wire(TlsTransport::dial(queue_, MirlConnection::parameters(secret), {"127.0.0.1", port}),
                     queue_, events);
            connection_->start();
        });
    }
    ~Client() {
        queue_.sync([this] { connection_->connection().cancel(); });
        queue_.sync([this] { connection_.reset(); });
    }
    void send(const Message& m) { connection_->send(m); }
    // The count is read on the queue that changes it. sync returns after the block has run, so the
    // local variable is filled by then.
    std::int64_t bytesInFlight() {
        std::int64_t n = 0;
        queue_.sync([&] { n = connection_->bytesInFlight(); });
        return n;
    }

    Events events;

  private:
    AsioQueue queue_;
    std::shared_ptr<MirlConnection> connection_;
};

// Exactly one, so a second close arriving before the check makes the condition false.
bool closedOnce(Events& e) {
    return e.closes.size() == 1;
}

TEST(TlsLink, HandshakesWithAnyRegisteredIdentityAndCarriesMessages) {
    // The client uses the middle secret of three, so a host that tried just the first or the last
    // one would fail here.
    auto a = PairingSecret::random(), b = PairingSecret::random(), c = PairingSecret::random();
    Host host({a, b, c});
    Client client(b, host.port());
    ASSERT_TRUE(client.events.waitFor([](Events& e) { return e.readies == 1; }));
    ASSERT_TRUE(host.events.waitFor([](Events& e) { return e.readies == 1; }));

    Hello hello{"Viewer", 2, "device", b.proof(), false};
    client.send(msg::Hello{hello});
    // A TLS record carries at most 16,384 bytes of plaintext, so 300,000 bytes need at least 19
    // records. The message arrives whole only if the reader joins the pieces.
    Bytes big(300'000, 0x5A);
    client.send(msg::VideoFrame{{7, true, big}});
    ASSERT_TRUE(host.events.waitFor([](Events& e) { return e.messages.size() == 2; }));
    EXPECT_EQ(host.events.messages[0], Message(msg::Hello{hello}));
    EXPECT_EQ(host.events.messages[1].as<msg::VideoFrame>()->frame.avcc, big);

    host.sendToAll(msg::Ping{3});
    ASSERT_TRUE(client.events.waitFor([](Events& e) { return e.messages.size() == 1; }));
    EXPECT_EQ(client.events.messages[0], Message(msg::Ping{3}));
}

TEST(TlsLink, TellsARefusalAFailedHandshakeAndAnOrderlyEndApart) {
    auto paired = PairingSecret::random();
    Host host({paired});

    // Nothing listens on the port any more.
    std::uint16_t closedPort;
    {
        // The inner scope closes this host again, leaving a port number on which nothing listens.
        Host gone({paired});
        closedPort = gone.port();
    }
    Client refused(paired, closedPort);
    ASSERT_TRUE(refused.events.waitFor(closedOnce));
    // Makes sure there is an error to look into before the next line dereferences it.
    ASSERT_TRUE(refused.events.closes[0]);
    EXPECT_TRUE(refused.events.closes[0]->isRefused()) << refused.events.closes[0]->description;

    // An identity the host does not know. A known identity with another key is tried with openssl below.
    Client stranger(PairingSecret::random(), host.port());
    ASSERT_TRUE(stranger.events.waitFor(closedOnce));
    ASSERT_TRUE(stranger.events.closes[0]);
    EXPECT_TRUE(stranger.events.closes[0]->isTls()) << stranger.events.closes[0]->description;
    // A failed handshake must not announce readiness, not even briefly before the close.
    EXPECT_EQ(stranger.events.readies, 0);

    Client good(paired, host.port());
    // Waiting for readiness first makes the cancel below end an established link and not an
    // unfinished handshake.
    ASSERT_TRUE(good.events.waitFor([](Events& e) { return e.readies == 1; }));
    host.cancelAll();
    ASSERT_TRUE(good.events.waitFor(closedOnce));
    // An empty error marks the orderly end. The description is evaluated only when the expectation
    // fails, which is when there is one.
    EXPECT_FALSE(good.events.closes[0]) << good.events.closes[0]->description;
}

/// A client that writes raw bytes over TLS, to show what the host does with a peer that breaks the rules.
class RawPeer {
  public:
    RawPeer(const PairingSecret& secret, std::uint16_t port) : queue_("test.raw") {
        queue_.sync([&] {
            transport_ = TlsTransport::dial(queue_, MirlConnection::parameters(secret), {"127.0.0.1", port});
            // Installed before start so that no state change is missed. The handler records the
            // whole history under the mutex, for the test thread to search.
            transport_->setStateHandler([this](Transport::State state, const std::optional<LinkError>&) {
                std::lock_guard lock(mutex_);
                states_.push_back(state);
                changed_.notify_all();
            });
            transport_->start();
            readOn();
        });
    }
    ~RawPeer() {
        queue_.sync([this] { transport_->cancel(); });
        queue_.sync([this] { transport_.reset(); });
    }
    // Bytes go out as given, without the framing a MirlConnection would add, so a test can send
    // malformed messages.
    void write(Bytes bytes) {
        queue_.sync([&] { transport_->send(std::move(bytes), nullptr); });
    }
    /// Whether the host ended the stream, as a reader of it sees.
    bool waitForEnd() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return ended_; });
    }
    // Searches all states seen so far, so a state that has already been passed through still
    // counts.
    bool waitFor(Transport::State state) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] {
            return std::find(states_.begin(), states_.end(), state) != states_.end();
        });
    }

  private:
    // Asks for at least one byte and at most 1,048,576, throws them away and asks again from the
    // completion. It stops at the end of the stream or at an error, and ended_ is set alike for
    // both.
    void readOn() {
        transport_->receive(1, 1 << 20,
                            [this](Bytes, bool isComplete, const std::optional<LinkError>& error) {
                                if (!isComplete && !error) return readOn();
                                std::lock_guard lock(mutex_);
                                ended_ = true;
                                changed_.notify_all();
                            });
    }

    AsioQueue queue_;
    std::shared_ptr<TlsTransport> transport_;
    bool ended_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Transport::State> states_;
};

TEST(TlsLink, DropsAnUndecodablePayloadAndEndsTheLinkOnAnOversizedOne) {
    auto paired = PairingSecret::random();
    Host host({paired});
    RawPeer peer(paired, host.port());
    ASSERT_TRUE(peer.waitFor(Transport::State::ready));

    // A frame is a four-byte length, highest byte first, and then the payload, whose first byte is
    // the tag. Here the length is 3, covering 0xEE, 1 and 2.
    Bytes stream = {0, 0, 0, 3, 0xEE, 1, 2};  // unknown tag
    // A valid message placed between two bad ones: it arrives only if the host skipped exactly the
    // first frame's payload and stayed in step with the stream.
    auto ping = Message(msg::Ping{9}).framed();
    stream.insert(stream.end(), ping.begin(), ping.end());
    stream.insert(stream.end(), {0, 0, 0, 1, 0x0B});  // a scroll without its fields
    // All three frames go in one write, so the host has to split them by their lengths.
    peer.write(stream);
    ASSERT_TRUE(host.events.waitFor([](Events& e) { return e.messages.size() == 1; }));
    EXPECT_EQ(host.events.messages[0], Message(msg::Ping{9}));
    EXPECT_TRUE(host.events.closes.empty());

    // A length over the limit ends the link as soon as it arrives, without waiting for its payload.
    peer.write({0x02, 0x00, 0x00, 0x01, 'x'});
    // The length sent was 0x02000001, or 33,554,433, with a single payload byte behind it. A host
    // that waited for the rest would run into the time limit here.
    ASSERT_TRUE(host.events.waitFor(closedOnce));
    // The host ended the link by its own decision, so its side reports a close without an error.
    EXPECT_FALSE(host.events.closes[0]);
    EXPECT_TRUE(peer.waitForEnd());
}

TEST(TlsLink, BytesInFlightGrowSoonAgainstAReaderThatStopped) {
    auto paired = PairingSecret::random();
    // The host completes the handshake and then reads nothing, which stands for a viewer that has
    // stalled.
    Host host({paired}, true);
    Client client(paired, host.port());
    ASSERT_TRUE(client.events.waitFor([](Events& e) { return e.readies == 1; }));

    constexpr std::size_t frameBytes = 10'000;
    std::size_t sent = 0;
    std::int64_t waiting = 0;
    // Gives up after 200 messages. It normally stops earlier, once more than two messages' worth,
    // 20,000 bytes, is waiting.
    while (sent < 2'000'000) {
        // The picture takes 9,986 bytes and the other 14 are allowed for what the message adds
        // around it, so that sent can grow by a round 10,000.
        client.send(msg::VideoFrame{{0, false, Bytes(frameBytes - 14, 1)}});
        sent += frameBytes;
        // Gives the queue time to complete sends, so that what still waits is held up by the
        // reader and not just by the fast loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        waiting = client.bytesInFlight();
        if (waiting > std::int64_t(2 * frameBytes)) break;
    }
    EXPECT_GT(waiting, std::int64_t(2 * frameBytes)) << "sends kept completing";
    // What was sent less what waits is what the system's buffers took. With 250,000 sent and
    // 30,000 waiting that would be 220,000, within the limit. A larger figure would mean that
    // bytesInFlight notices a stalled reader too late.
    EXPECT_LT(sent - std::size_t(waiting), 300'000u)
        << "the system took this much before sends began to wait";
    // Puts the measured figure in the test report, so that it can be seen even when the test
    // passes.
    RecordProperty("acceptedBytes", std::to_string(sent - std::size_t(waiting)));
}

// status is the command's exit code, or -1 if it could not be started or did not exit normally.
// output holds standard output and standard error together.
struct ClientRun {
    int status;
    std::string output;
};

/// The openssl command-line client against the host, with its input closed at once.
ClientRun sClient(std::uint16_t port, const std::string& options, bool brief = true) {
    // Empty input makes the client leave once the handshake is done, and timeout stops one that
    // hangs, with a status other than zero.
    std::string command = "timeout 10 openssl s_client -connect 127.0.0.1:" + std::to_string(port) +
                          (brief ? " -brief " : " ") + options + " </dev/null 2>&1";
    ClientRun run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// openssl takes the key as hexadecimal. The result goes unquoted into a shell command, so the
// identity must not contain spaces or characters the shell treats specially.
std::string pskOptions(const std::string& identity, const Bytes& key) {
    return "-psk_identity " + identity + " -psk " + hexString(key);
}

// Relies on the text that -brief prints, so it is meant for runs with brief left on. The suite
// name is checked as well, since a link made with another suite must not pass.
bool established(const ClientRun& run) {
    return run.status == 0 && run.output.find("CONNECTION ESTABLISHED") != std::string::npos &&
           run.output.find("ECDHE-PSK-CHACHA20-POLY1305") != std::string::npos;
}

TEST(TlsLink, SpeaksExactlyOneVersionAndSuiteToAStandardClient) {
    auto paired = PairingSecret::random(), other = PairingSecret::random();
    Host host({paired, other});
    const std::string suite = " -cipher ECDHE-PSK-CHACHA20-POLY1305";
    const std::string tls12 = " -tls1_2";

    // The baseline: the refusals below mean something only because the same command with correct
    // options succeeds.
    ClientRun good = sClient(host.port(), pskOptions(paired.id(), paired.key()) + tls12 + suite);
    EXPECT_TRUE(established(good)) << good.output;

    struct Refusal {
        const char* why;
        std::string options;
    };
    // Rows depart from the good run in the secret, the version or the suite. The wrong key is one
    // the host knows under another identity, so the pair has to match and not just the key.
    // SECLEVEL=0 makes the client willing to offer TLS 1.1, leaving the refusal to the host.
    const Refusal refusals[] = {
        {"a wrong key", pskOptions(paired.id(), other.key()) + tls12 + suite},
        {"an unknown identity", pskOptions(PairingSecret::random().id(), paired.key()) + tls12 + suite},
        {"TLS 1.3", pskOptions(paired.id(), paired.key()) + " -tls1_3"},
        {"TLS 1.1", pskOptions(paired.id(), paired.key()) + " -tls1_1 -cipher PSK-AES128-CBC-SHA@SECLEVEL=0"},
        {"another suite",
         pskOptions(paired.id(), paired.key()) + tls12 + " -cipher ECDHE-PSK-AES128-CBC-SHA256"},
        {"a certificate suite",
         pskOptions(paired.id(), paired.key()) + tls12 + " -cipher ECDHE-RSA-AES128-GCM-SHA256"},
    };
    for (const auto& refusal : refusals) {
        ClientRun run = sClient(host.port(), refusal.options);
        EXPECT_FALSE(established(run)) << refusal.why << "\n" << run.output;
        // Checked separately because established is also false when just the expected text is
        // missing.
        EXPECT_NE(run.status, 0) << refusal.why;
    }
}

/// The openssl command-line server, which unlike the host hands out session ids and tickets, so that a
/// client holds something to resume with. Ended by its process id.
class TicketServer {
  public:
    // Returns without waiting for the server to accept connections, so callers have to retry.
    // Should the pipe fail, no process is started.
    TicketServer(const PairingSecret& secret, std::uint16_t port) {
        // The server reads its standard input and would take an end of input as a reason to stop.
        // A pipe whose write end stays open keeps it running.
        int input[2];
        if (::pipe(input) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], 0);
            ::close(input[1]);
            // Silences the server, whose output would otherwise mix with the test's.
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::string accept = "127.0.0.1:" + std::to_string(port), id = secret.id(),
                        key = hexString(secret.key());
            ::execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-nocert", "-tls1_2",
                     "-cipher", "ECDHE-PSK-CHACHA20-POLY1305", "-psk_identity", id.c_str(), "-psk",
                     key.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(input[0]);
        // Held open for the server's whole life; closing it early would end the server's input.
        stdin_ = input[1];
    }
    ~TicketServer() {
        // pid_ is -1 when no child was started, and kill with -1 would signal every process it may
        // reach. waitpid then collects the child, so the port is free and no zombie remains.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdin_ >= 0) ::close(stdin_);
    }

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
};

// Binding to port 0 lets the system choose. The acceptor closes on return, which frees the number
// for the server that is started next.
std::uint16_t freePort() {
    asio::io_context context;
    asio::ip::tcp::acceptor probe(context, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return probe.local_endpoint().port();
}

TEST(TlsLink, NeverResumesSoARemovedIdentityStaysOut) {
    auto kept = PairingSecret::random(), removed = PairingSecret::random();
    // The process id keeps test runs going on at the same time from sharing a session file.
    std::string session = ::testing::TempDir() + "mirl-session-" + std::to_string(::getpid());
    std::string options =
        pskOptions(removed.id(), removed.key()) + " -tls1_2 -cipher ECDHE-PSK-CHACHA20-POLY1305";
    {
        std::uint16_t port = freePort();
        TicketServer issuer(removed, port);
        ClientRun issued{-1, {}};
        // The server needs a moment to open its port, so early attempts may be refused. Up to 50
        // tries, 50 milliseconds apart, allow at least 2.5 seconds, and the first success ends the
        // loop.
        for (int attempt = 0; attempt < 50 && !established(issued); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // -sess_out saves the session that the next steps try to resume.
            issued = sClient(port, options + " -sess_out " + session);
        }
        ASSERT_TRUE(established(issued)) << issued.output;
    }

    Host host({kept, removed});
    // Here the identity is still accepted, so the link succeeds and shows how it was made. The
    // full output is needed, because -brief leaves out the lines that tell a new session from a
    // reused one.
    ClientRun offered = sClient(host.port(), options + " -sess_in " + session, false);
    EXPECT_NE(offered.output.find("New, TLSv1.2"), std::string::npos) << "the host resumed\n"
                                                                      << offered.output;
    // Without a ticket a client has nothing from this host that it could present later.
    EXPECT_EQ(offered.output.find("TLS session ticket:"), std::string::npos) << "the host issued a ticket";

    // Same port, but the removed identity is no longer in the list, as after unpairing a device.
    host.listen({kept});
    // Offers both the saved session and the old key. Neither may get the removed identity in.
    ClientRun again = sClient(host.port(), options + " -sess_in " + session);
    EXPECT_FALSE(established(again)) << again.output;
    // Shows that the new listener does accept the kept identity, so the refusal above is not just
    // a host that stopped answering.
    ClientRun fresh = sClient(
        host.port(), pskOptions(kept.id(), kept.key()) + " -tls1_2 -cipher ECDHE-PSK-CHACHA20-POLY1305");
    EXPECT_TRUE(established(fresh)) << fresh.output;
    std::remove(session.c_str());
}

}  // namespace
}  // namespace mirl
