// The session over the real link: its own queues on threads of their own, TLS over loopback to a
// small host of the test's making that answers as a host does.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "kit/base/AsioQueue.h"
#include "kit/link/MirlConnection.h"
#include "kit/link/MirlListener.h"
#include "kit/link/TlsTransport.h"
#include "kit/wire/MirlNetwork.h"
#include "tests/viewer/SessionFixture.h"

namespace mirl::test {
namespace {

constexpr auto patience = 10s;

/// A host that admits the viewer whose hello proves `secret`, then shows it one window and a little
/// video, and tells the test what the viewer sent.
class LoopbackHost {
  public:
    explicit LoopbackHost(const PairingSecret& secret) : secret_(secret), queue_("test.host") {
        queue_.sync([this] {
            auto made = MirlListener::create(queue_, MirlConnection::listenerParameters({secret_}), 0);
            ASSERT_TRUE(made) << made.error().description;
            listener_ = *made;
            port_ = listener_->port();
            listener_->onConnection = [this](std::shared_ptr<Transport> transport) {
                accept(std::move(transport));
            };
            listener_->start();
        });
    }
    ~LoopbackHost() {
        queue_.sync([this] {
            if (connection_) connection_->connection().cancel();
            listener_->cancel();
        });
        queue_.sync([this] {
            connection_.reset();
            listener_.reset();
        });
    }

    std::uint16_t port() const { return port_; }
    /// Waits until `pred` holds for what the viewer sent.
    bool waitFor(const std::function<bool(const std::vector<Message>&, bool closed)>& pred) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return pred(received_, closed_); });
    }

  private:
    void accept(std::shared_ptr<Transport> transport) {
        connection_ = std::make_shared<MirlConnection>(std::move(transport), queue_);
        connection_->onMessage = [this](const Message& m) { arrived(m); };
        connection_->onClosed = [this](const std::optional<LinkError>&) { note([this] { closed_ = true; }); };
        connection_->start();
    }
    void arrived(const Message& m) {
        note([&] { received_.push_back(m); });
        if (const auto* hello = m.as<msg::Hello>(); hello && secret_.verify(hello->hello.proof)) {
            connection_->send(msg::Hello{{"Real Host", 2, "real-host", std::nullopt, std::nullopt}});
            connection_->send(msg::PrivacyState{{false, true}});
            connection_->send(msg::WindowList{{{7, "Notes", "org.notes", "Plan", 640, 480}}});
            connection_->send(msg::VideoConfig{{4, 2, Bytes{0x67}, Bytes{0x68}}});
            connection_->send(msg::VideoFrame{{0, true, Bytes(1000, 1)}});
            connection_->send(msg::VideoFrame{{1, false, Bytes(500, 2)}});
        } else if (const auto* ping = m.as<msg::Ping>(); ping && (ping->id & clientPingBit)) {
            connection_->send(*ping);
        }
    }
    void note(const std::function<void()>& change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }

    PairingSecret secret_;
    AsioQueue queue_;
    std::shared_ptr<MirlListener> listener_;
    std::shared_ptr<MirlConnection> connection_;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> received_;
    bool closed_ = false;
};

template <class Case>
std::vector<Case> all(const std::vector<Message>& messages) {
    std::vector<Case> out;
    for (const auto& m : messages)
        if (const auto* c = m.as<Case>()) out.push_back(*c);
    return out;
}

TEST(SessionLink, ConnectsOverTlsTakesTheHostsListsAcknowledgesItsVideoAndMeasuresPings) {
    TempFolder temp;
    PairingSecret secret = PairingSecret::random();
    LoopbackHost host(secret);
    {
        auto macs = PairedMacs::load(temp / "support");
        ASSERT_TRUE(
            macs.update({"real-host", "Host", secret, {"127.0.0.1:" + std::to_string(host.port())}, {}, {}}));
    }
    AsioQueue main("test.main");
    AsioQueue net("mirlbeam.net");
    AsioQueue watch("mirlbeam.watch");
    AsioQueue decode("mirlbeam.decode");
    FakeDefaults defaults;
    FakeServiceBrowser browser;
    FakeNetworkPath path;
    FakeKeyboardPresence keyboard;
    FakeVideoDecoders decoders;
    std::unique_ptr<Session> session;
    main.sync([&] {
        session = std::make_unique<Session>(Session::Services{
            main, net, watch, decode,
            [&net](LinkParameters parameters, HostPort to) -> std::shared_ptr<Transport> {
                return TlsTransport::dial(net, std::move(parameters), std::move(to));
            },
            browser, path, keyboard, defaults, decoders, temp / "support", temp / "icons",
            [] { return std::optional<std::string>("Viewer"); }, [] { return std::vector<std::string>(); },
            [](const std::string&, const std::function<void(Session::OwnerAnswer)>&) {}});
        session->connect("real-host");
    });

    auto waitForModel = [&](const std::function<bool(const Session::Model&)>& pred) {
        for (auto until = std::chrono::steady_clock::now() + patience;
             std::chrono::steady_clock::now() < until;) {
            bool holds = false;
            main.sync([&] { holds = pred(session->model()); });
            if (holds) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };
    EXPECT_TRUE(waitForModel([](const Session::Model& m) { return m.phase.is<Phase::ChoosingWindow>(); }));
    EXPECT_TRUE(host.waitFor([](const std::vector<Message>& got, bool) {
        auto acks = all<msg::Received>(got);
        return !acks.empty() && acks.back().total == 1500 && !all<msg::Ping>(got).empty();
    }));
    EXPECT_TRUE(waitForModel([](const Session::Model& m) { return m.milliseconds.has_value(); }));
    main.sync([&] {
        EXPECT_EQ(session->model().hostName, "Real Host");
        EXPECT_EQ(session->model().windows.size(), 1U);
        EXPECT_EQ(session->model().paired.mac(std::string("real-host"))->name, "Real Host");
        EXPECT_EQ(defaults.string("resume").value_or(""),
                  R"({"address":"127.0.0.1:)" + std::to_string(host.port()) + R"(","id":"real-host"})");
        session->open(WindowInfo{7, "Notes", "org.notes", "Plan", 640, 480});
    });
    EXPECT_TRUE(host.waitFor([](const std::vector<Message>& got, bool) {
        return all<msg::SelectWindow>(got) == std::vector<msg::SelectWindow>{{7}};
    }));
    main.sync([&] { session->disconnect(); });
    EXPECT_TRUE(host.waitFor([](const std::vector<Message>&, bool closed) { return closed; }));
    main.sync([&] { session.reset(); });
}

}  // namespace
}  // namespace mirl::test
