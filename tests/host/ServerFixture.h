#pragma once
// The host's server on manual queues sharing one manual clock, with a scripted listener, desktop and
// capture: every wait is exact and nothing touches the network or a display.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "MirlbeamHost/server/HostServer.h"
#include "tests/fakes/FakeAccessibility.h"
#include "tests/fakes/FakeAppDirectory.h"
#include "tests/fakes/FakeCapture.h"
#include "tests/fakes/FakeDisplays.h"
#include "tests/fakes/FakeInput.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakeWindowServer.h"
#include "tests/fakes/ManualQueue.h"
#include "tests/fakes/SentMessages.h"
#include "tests/fakes/TempFolder.h"
#include "tests/terminal/Shells.h"

namespace mirl {

namespace fs = std::filesystem;

struct Device {
    std::shared_ptr<test::FakeTransport> transport;
    std::vector<Message> received() const { return messagesIn(transport->sends); }
    template <class Case>
    std::vector<Case> receivedOf() const {
        return messagesOf<Case>(transport->sends);
    }
    bool cancelled() const { return transport->cancels > 0; }
};

/// The device's own pings that the host sent back.
inline std::size_t echoes(const Device& device) {
    std::size_t count = 0;
    for (const auto& ping : device.receivedOf<msg::Ping>())
        if (ping.id & clientPingBit) ++count;
    return count;
}

class HostServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = temp / "support";
        server = std::make_unique<HostServer>(HostServer::Services{
            queue,
            [this](LinkParameters parameters,
                   std::uint16_t) -> std::expected<std::shared_ptr<Listener>, LinkError> {
                if (refuseListening) return std::unexpected(*refuseListening);
                listeners.push_back(std::make_shared<test::FakeListener>(std::move(parameters)));
                return listeners.back();
            },
            defaults,
            advertiser,
            [] { return std::optional<std::string>("Test Host"); },
            folder,
            MirlNetwork::port,
            windows,
            capturer,
            displays,
            apps,
            fitterQueue,
            captureQueue,
            [this](Task task) { tasks.async(std::move(task)); },
            [this](Duration wait) { slept += wait; },
            [this](const std::string&) -> std::unique_ptr<Queue> {
                return std::make_unique<test::ManualQueue>(clock);
            },
            WindowCatalogue::OwnProgram{"com.quenbarrowfields.mirlbeam", ownPid, "Mirlbeam"},
            InputInjector::Services{inputQueue, cursorQueue, poster, pointerWatch, cursorShapes, windows,
                                    accessibility, screenLock, [this](Duration wait) { slept += wait; }},
            test::launchIn(temp.path()),
            displaySleep,
            HostServer::Services::Curtain{curtainQueue,
                                          [this](const std::string& device) {
                                              raisedFor.push_back(device);
                                              return curtainRaises;
                                          },
                                          [this] { ++curtainLowers; }}});
        server->onStatus = [this](const std::string& s) { statuses.push_back(s); };
        server->onPaired = [this](const std::string& s) { paired.push_back(s); };
    }
    void TearDown() override { server.reset(); }

    /// The program's own process, as the window server reports it.
    static constexpr std::int32_t ownPid = 4242;

    void start() {
        ASSERT_TRUE(server->start());
        listener().report(Listener::State::ready);
    }
    test::FakeListener& listener() { return *listeners.back(); }

    Device connect() {
        Device device{listener().accept()};
        device.transport->report(Transport::State::ready);
        queue.runReady();
        return device;
    }
    void say(Device& device, const Message& message) {
        device.transport->deliver(message.framed());
        queue.runReady();
    }
    Device hello(const std::optional<PairingSecret>& secret, const std::string& name = "Phone",
                 const std::string& deviceID = "phone-1") {
        Device device = connect();
        say(device,
            msg::Hello{{name, 2, deviceID, secret ? std::optional(secret->proof()) : std::nullopt, {}}});
        return device;
    }
    /// Pairs a device through an offered secret and returns it, admitted.
    Device pair(const PairingSecret& secret, const std::string& name, const std::string& deviceID) {
        server->offer(secret);
        queue.runReady();
        listener().report(Listener::State::ready);
        return hello(secret, name, deviceID);
    }
    bool hasKey(const test::FakeListener& l, const PairingSecret& s) {
        return l.parameters.tls->keyFor(s.id());
    }

    /// Runs what is due on every queue of the program, until nothing is.
    void run() { program.run(); }
    /// Moves the program's one clock on, running each queue's tasks at their times.
    void advance(Duration by) { program.advance(by); }

    // The desktop first: what waits on the queues may refer to it until the queues go.
    test::FakeWindowServer windows;
    test::FakeCapturer capturer;
    test::FakeDisplays displays;
    test::FakeAppDirectory apps;
    test::FakeInputPoster poster;
    test::FakePointerWatch pointerWatch;
    test::FakeCursorShapes cursorShapes;
    test::FakeAccessibility accessibility;
    test::FakeScreenLock screenLock;
    test::FakeDisplaySleep displaySleep;
    test::ManualClock clock;
    test::ManualQueue queue{clock};
    test::ManualQueue fitterQueue{clock};
    test::ManualQueue captureQueue{clock};
    /// Where the server's waiting work runs, in turn with the queues.
    test::ManualQueue tasks{clock};
    test::ManualQueue inputQueue{clock};
    test::ManualQueue cursorQueue{clock};
    /// The main thread, where the curtain lives.
    test::ManualQueue curtainQueue{clock};
    std::vector<std::string> raisedFor;
    bool curtainRaises = true;
    int curtainLowers = 0;
    test::ManualQueues program{
        clock, {&queue, &fitterQueue, &captureQueue, &tasks, &inputQueue, &cursorQueue, &curtainQueue}};
    Duration slept{};
    test::FakeDefaults defaults;
    test::FakeAdvertiser advertiser;
    std::vector<std::shared_ptr<test::FakeListener>> listeners;
    std::optional<LinkError> refuseListening;
    test::TempFolder temp;
    fs::path folder;
    std::unique_ptr<HostServer> server;
    std::vector<std::string> statuses;
    std::vector<std::string> paired;
};

/// A server with one paired device admitted and an editor's window on the desktop to share.
class StreamingServerTest : public HostServerTest {
  protected:
    static constexpr platform::WindowID editorWindow = 4021;
    static constexpr std::int32_t editorPid = 812;

    void SetUp() override {
        HostServerTest::SetUp();
        displays.screens[1] = {Rect{0, 0, 1920, 1080}};
        windows.add({.id = editorWindow,
                     .pid = editorPid,
                     .appID = "org.example.Editor",
                     .appName = "Editor",
                     .title = "notes.txt",
                     .frame = {100, 100, 1000, 800}});
        start();
        run();
        device = pair(secret, "Phone", "phone-1");
        run();
    }

    /// The stream's capture, once the device picked the editor and the fitter and capture ran.
    std::shared_ptr<test::FakeCapturer::Started> pick(platform::WindowID window = editorWindow) {
        say(device, msg::SelectWindow{window});
        run();
        return capturer.last();
    }

    PairingSecret secret = PairingSecret::random();
    Device device;
};

}  // namespace mirl
