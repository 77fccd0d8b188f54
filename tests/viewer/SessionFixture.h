#pragma once
// The viewer's session on manual queues that share one manual clock, with scripted hosts found
// nearby, a scripted network path and keyboard, scripted connections and decoders: every wait is
// exact and nothing touches the network.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "MirlbeamHost/viewer/Session.h"
#include "kit/wire/FrameDecoder.h"
#include "tests/fakes/FakeKeyboardPresence.h"
#include "tests/fakes/FakeNetworkPath.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakeServiceBrowser.h"
#include "tests/fakes/FakeTransport.h"
#include "tests/fakes/FakeVideoDecoder.h"
#include "tests/fakes/ManualQueue.h"
#include "tests/fakes/TempFolder.h"

namespace mirl::test {

inline std::vector<Message> messagesOf(const FakeTransport& transport) {
    FrameDecoder decoder;
    std::vector<Message> out;
    for (const auto& send : transport.sends)
        for (const auto& payload : decoder.feed(send.bytes).value_or(std::vector<Bytes>{}))
            if (auto m = Message::decode(payload)) out.push_back(*m);
    return out;
}

class SessionTest : public ::testing::Test {
  protected:
    using P = Session::Property;

    void TearDown() override {
        session.reset();
        program.run();
    }

    /// A host paired before the session starts.
    PairedMac pair(const std::string& id, const std::string& name, std::vector<std::string> addresses = {},
                   std::uint8_t seed = 1) {
        auto macs = PairedMacs::load(temp / "support");
        PairedMac mac{id, Text(name), PairingSecret(Bytes(16, seed)), std::move(addresses), {}, {}};
        EXPECT_TRUE(macs.update(mac));
        return mac;
    }

    void start() {
        session = std::make_unique<Session>(Session::Services{
            main, net, watch, decode,
            [this](LinkParameters parameters, HostPort to) -> std::shared_ptr<Transport> {
                dialled.push_back(std::make_shared<FakeTransport>());
                dialledTo.push_back(to);
                keys.push_back(parameters.tls->clientIdentity());
                return dialled.back();
            },
            browser, path, keyboard, defaults, decoders, temp / "support", temp / "icons",
            [this] { return computerName; }, [this] { return tailscale; },
            [this](const std::string& reason, std::function<void(Session::OwnerAnswer)> answer) {
                ownerReasons.push_back(reason);
                ownerAsks.push_back(std::move(answer));
            },
            [this] {
                return ReferenceTime{wallStart +
                                     Seconds(clock.now() - TimePoint(std::chrono::hours(100))).count()};
            }});
        session->observe([this](P p) { changes.push_back(p); });
        run();
    }
    const Session::Model& model() const { return session->model(); }

    void run() { program.run(); }
    void advance(Duration by) { program.advance(by); }

    FakeTransport& transport() {
        if (dialled.empty()) throw std::logic_error("nothing was dialled");
        return *dialled.back();
    }
    /// The current connection becomes ready and the viewer says hello.
    void ready() {
        transport().report(Transport::State::ready);
        run();
    }
    void hostSays(const Message& message) {
        ASSERT_TRUE(transport().deliver(message.framed()));
        run();
    }
    /// The host sends on a connection; false when nobody reads it any more.
    static bool deliver(FakeTransport& to, const Message& message) { return to.deliver(message.framed()); }
    /// What the current connection has written, once what waits on the queues has run.
    std::vector<Message> sent() {
        run();
        return messagesOf(transport());
    }
    template <class Case>
    std::vector<Case> sentOf() {
        std::vector<Case> out;
        for (const auto& m : sent())
            if (const auto* c = m.as<Case>()) out.push_back(*c);
        return out;
    }
    /// Forgets what the connection has sent so far.
    void clearSent() {
        run();
        transport().sends.clear();
    }

    /// Connects to a paired host and takes its hello, ready for its first lists.
    void connectTo(const std::string& id, const std::string& name = "Studio") {
        session->connect(id);
        run();
        ready();
        hostSays(msg::Hello{{name, 2, id, std::nullopt, std::nullopt}});
    }
    /// Connects to `target` with a code typed just now, ready for the host's hello.
    void connectWithCode(const Target& target, const PairingSecret& code) {
        session->connect(target, code, true, {});
        run();
        ready();
    }
    /// Connected and past the first window list.
    void connected(const std::string& id, std::vector<WindowInfo> windows = {}) {
        connectTo(id);
        hostSays(msg::WindowList{std::move(windows)});
    }
    bool announced(P p) const { return std::find(changes.begin(), changes.end(), p) != changes.end(); }

    ManualClock clock;
    ManualQueue main{clock};
    ManualQueue net{clock};
    ManualQueue watch{clock};
    ManualQueue decode{clock};
    ManualQueues program{clock, {&main, &net, &watch, &decode}};
    FakeDefaults defaults;
    FakeServiceBrowser browser;
    FakeNetworkPath path;
    FakeKeyboardPresence keyboard{true};
    FakeVideoDecoders decoders;
    TempFolder temp;
    std::optional<std::string> computerName = "Desk";
    std::vector<std::string> tailscale;
    std::vector<std::shared_ptr<FakeTransport>> dialled;
    std::vector<HostPort> dialledTo;
    std::vector<std::string> keys;
    std::vector<std::function<void(Session::OwnerAnswer)>> ownerAsks;
    std::vector<std::string> ownerReasons;
    double wallStart = 800'000'000;
    std::vector<P> changes;
    std::unique_ptr<Session> session;
};

}  // namespace mirl::test
