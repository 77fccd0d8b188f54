#pragma once
// The viewer over the real link: its session on queues of threads of their own, dialling over TLS,
// and a small host of the test's making that listens on every IPv4 address, admits the viewer whose
// hello proves its secret, then shows it one window and a little video, answers its pings, and tells
// the test what the viewer sent.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MirlbeamHost/viewer/Session.h"
#include "kit/base/AsioQueue.h"
#include "kit/link/MirlConnection.h"
#include "kit/link/MirlListener.h"
#include "kit/link/PairingSecret.h"
#include "kit/link/TlsTransport.h"
#include "kit/wire/MirlNetwork.h"
#include "tests/fakes/FakeKeyboardPresence.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakeServiceBrowser.h"
#include "tests/fakes/FakeVideoDecoder.h"

namespace mirl::test {

using namespace std::chrono_literals;

/// How long the link and the model are waited for; only a failing test waits this long.
constexpr auto linkPatience = 10s;

/// A host that admits the viewer whose hello proves `secret`, then shows it one window and a little
/// video, and tells the test what the viewer sent.
class LoopbackHost {
  public:
    /// Listens on `listenOn`; 0 picks a free port.
    explicit LoopbackHost(const PairingSecret& secret, std::uint16_t listenOn = 0)
        : secret_(secret), queue_("test.host") {
        queue_.sync([this, listenOn] {
            auto made = MirlListener::create(queue_, MirlConnection::listenerParameters({secret_}), listenOn);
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
        return changed_.wait_for(lock, linkPatience, [&] { return pred(received_, closed_); });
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

/// The viewer's session on queues of its own threads, dialling over real TLS, with fakes for all but
/// the network path and the tunnel's addresses, which the test gives.
class SessionOnThreads {
  public:
    /// Keeps the paired hosts and the icons under `folder`.
    explicit SessionOnThreads(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~SessionOnThreads() {
        if (session_) main.sync([this] { session_.reset(); });
    }
    SessionOnThreads(const SessionOnThreads&) = delete;
    SessionOnThreads& operator=(const SessionOnThreads&) = delete;

    void start(platform::NetworkPath& path, std::function<std::vector<std::string>()> tailscaleAddresses) {
        main.sync([&] {
            session_ = std::make_unique<Session>(Session::Services{
                main, net, watch, decode,
                [this](LinkParameters parameters, HostPort to) -> std::shared_ptr<Transport> {
                    return TlsTransport::dial(net, std::move(parameters), std::move(to));
                },
                browser, path, keyboard, defaults, decoders, folder_ / "support", folder_ / "icons",
                [] { return std::optional<std::string>("Viewer"); }, std::move(tailscaleAddresses),
                [](const std::string&, const std::function<void(Session::OwnerAnswer)>&) {}});
        });
    }
    /// Runs `task` with the session on its main queue.
    void onMain(const std::function<void(Session&)>& task) {
        main.sync([&] { task(*session_); });
    }
    /// Whether the model comes to satisfy `holds` within the link's patience.
    bool waitFor(const std::function<bool(const Session::Model&)>& holds) {
        for (auto until = std::chrono::steady_clock::now() + linkPatience;
             std::chrono::steady_clock::now() < until;) {
            bool now = false;
            main.sync([&] { now = holds(session_->model()); });
            if (now) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    AsioQueue main{"test.main"};
    AsioQueue net{"mirlbeam.net"};
    AsioQueue watch{"mirlbeam.watch"};
    AsioQueue decode{"mirlbeam.decode"};
    FakeDefaults defaults;
    FakeServiceBrowser browser;
    FakeKeyboardPresence keyboard;
    FakeVideoDecoders decoders;

  private:
    std::filesystem::path folder_;
    std::unique_ptr<Session> session_;
};

}  // namespace mirl::test
