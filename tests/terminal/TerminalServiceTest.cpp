// The terminal service with real shells, on a manual queue, talking to devices over scripted links
// whose sends complete only when the test says so: back-pressure is exact.

#include <gtest/gtest.h>

#include "MirlbeamHost/terminal/TerminalService.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/ManualQueue.h"
#include "tests/fakes/SentMessages.h"
#include "tests/terminal/Shells.h"

namespace mirl {
namespace {

/// One device's link: what the service sent on it, and the sends that the network took in.
struct Link {
    explicit Link(Queue& queue)
        : transport(std::make_shared<test::FakeTransport>()),
          connection(std::make_shared<MirlConnection>(transport, queue)) {}

    std::vector<Message> received() const { return messagesIn(transport->sends); }
    template <class Case>
    std::vector<Case> receivedOf() const {
        return messagesOf<Case>(transport->sends);
    }
    /// Every byte of output for `id`, in order.
    std::string output(std::uint32_t id) const {
        std::string all;
        for (const auto& piece : receivedOf<msg::TerminalOutput>())
            if (piece.id == id) all += asText(piece.data);
        return all;
    }
    /// The network took in everything sent so far.
    void drain() {
        for (; acknowledged < transport->sends.size(); ++acknowledged) transport->complete(acknowledged);
    }

    std::shared_ptr<test::FakeTransport> transport;
    std::shared_ptr<MirlConnection> connection;
    std::size_t acknowledged = 0;
};

class TerminalServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { defaults.setBoolean(TerminalService::settingKey, true); }
    /// Every shell the test started has gone, so that none outlives its test.
    void TearDown() override {
        service.closeAll();
        queue.advance(TerminalSession::killDelay);
        for (int pid : shells) EXPECT_TRUE(gone(pid)) << pid;
    }

    /// Opens a terminal for `owner` on `link` and returns its id.
    std::uint32_t open(Link& link, const std::string& owner = "phone-1") {
        auto shownBefore = link.receivedOf<msg::TerminalShown>().size();
        service.show(0, 0, 80, 24, owner, link.connection);
        queue.runReady();
        auto shown = link.receivedOf<msg::TerminalShown>();
        EXPECT_EQ(shown.size(), shownBefore + 1);
        if (shown.size() == shownBefore) return 0;
        shells.push_back(service.session(shown.back().id, owner)->pid());
        return shown.back().id;
    }
    void type(std::uint32_t id, std::string_view text, const std::string& owner = "phone-1") {
        auto* session = service.session(id, owner);
        ASSERT_NE(session, nullptr);
        auto bytes = asBytes(text);
        session->pendingInput.insert(session->pendingInput.end(), bytes.begin(), bytes.end());
        session->writePending();
    }
    /// Waits for output while the network takes in everything, and a congested link's retry comes.
    bool arrives(Link& link, std::uint32_t id, std::string_view needle) {
        return queue.waitFor([&] {
            link.drain();
            queue.advance(TerminalService::congestionPoll);
            return link.output(id).find(needle) != std::string::npos;
        });
    }
    bool gone(int pid) {
        return queue.waitFor([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); });
    }

    test::TempFolder home;
    test::ManualQueue queue;
    test::FakeDefaults defaults;
    TerminalService service{queue, defaults, test::launchIn(home.path())};
    Link phone{queue};
    std::vector<int> shells;
};

TEST_F(TerminalServiceTest, WithTerminalsTurnedOffNothingIsOpenedListedOrReached) {
    auto id = open(phone);
    defaults.setBoolean(TerminalService::settingKey, false);

    service.show(0, 0, 80, 24, "phone-1", phone.connection);
    queue.runReady();
    auto errors = phone.receivedOf<msg::Error>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, TerminalService::turnedOffText);
    EXPECT_EQ(service.list("phone-1"), (TerminalList{false, {}}));
    EXPECT_EQ(service.session(id, "phone-1"), nullptr) << "no input, resize or close reaches it";
}

TEST_F(TerminalServiceTest, ANewTerminalIsShownFromTheStartStreamsItsOutputAndBelongsToItsDevice) {
    auto id = open(phone);
    auto shown = phone.receivedOf<msg::TerminalShown>().at(0);
    EXPECT_EQ(shown.position, 0u);
    EXPECT_EQ(shown.live, 0u);

    type(id, "echo hel''lo\n");
    EXPECT_TRUE(arrives(phone, id, "hello\r\n"));
    EXPECT_EQ(service.list("phone-1"), (TerminalList{true, {{id, Text("sh")}}}));
    EXPECT_EQ(service.list("tablet-2"), (TerminalList{true, {}}));
    EXPECT_EQ(service.session(id, "tablet-2"), nullptr);

    Link tablet{queue};
    service.show(id, 0, 80, 24, "tablet-2", tablet.connection);
    queue.runReady();
    EXPECT_EQ(tablet.receivedOf<msg::TerminalClosed>(), std::vector<msg::TerminalClosed>{{id}});
}

TEST_F(TerminalServiceTest, TwelveTerminalsOpenOverAllDevicesAndTurningTerminalsOffHangsThemAllUp) {
    Link tablet{queue};
    for (int i = 0; i < 12; ++i) {
        bool mine = i % 2 == 0;
        open(mine ? phone : tablet, mine ? "phone-1" : "tablet-2");
    }
    service.show(0, 0, 80, 24, "tablet-2", tablet.connection);
    queue.runReady();
    ASSERT_EQ(tablet.receivedOf<msg::Error>().size(), 1u);
    EXPECT_EQ(tablet.receivedOf<msg::Error>()[0].text, TerminalService::tooManyText);

    auto attached = tablet.receivedOf<msg::TerminalShown>().back().id;
    service.setAllowed(false);
    EXPECT_FALSE(defaults.boolean(TerminalService::settingKey));
    for (int pid : shells) EXPECT_TRUE(gone(pid)) << pid;
    EXPECT_EQ(tablet.receivedOf<msg::TerminalClosed>(), std::vector<msg::TerminalClosed>{{attached}});

    service.setAllowed(true);
    EXPECT_EQ(service.list("phone-1").terminals.size(), 0u);
    EXPECT_NE(open(phone), 0u) << "every ended terminal left, so there is room again";
}

TEST_F(TerminalServiceTest, ACongestedLinkHoldsOutputBackAndAWindowThatMovedOnIsShownAgainFromItsStart) {
    auto id = open(phone);
    type(id, "head -c 2000000 /dev/zero | tr '\\0' x; echo; echo the''end\n");
    auto& output = service.session(id, "phone-1")->output();
    ASSERT_TRUE(queue.waitFor([&] {
        return output.live() > 2'000'000 &&
               test::contains(output.read(output.live() - 100, 100), "theend\r\n");
    }));

    // Nothing was taken in by the network: output stopped as soon as the link was full.
    std::int64_t inFlight = phone.connection->bytesInFlight();
    EXPECT_GE(inFlight, TerminalService::congestion);
    EXPECT_LT(inFlight, TerminalService::congestion +
                            TerminalService::piecesPerTurn * std::int64_t(TerminalService::piece + 64));
    auto sentBefore = phone.transport->sends.size();
    queue.advance(TerminalService::congestionPoll * 5);
    EXPECT_EQ(phone.transport->sends.size(), sentBefore);
    EXPECT_GT(output.start(), 0u) << "the window moved on";

    EXPECT_TRUE(arrives(phone, id, "theend\r\n"));
    auto shown = phone.receivedOf<msg::TerminalShown>();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].position, output.start());
    // After the second notice the device has every byte of the window, and nothing twice.
    std::uint64_t after = 0;
    bool seen = false;
    for (const auto& m : phone.received()) {
        if (const auto* s = m.as<msg::TerminalShown>()) seen = s->position > 0;
        if (const auto* piece = m.as<msg::TerminalOutput>(); piece && seen) after += piece->data.size();
    }
    EXPECT_EQ(shown[1].position + after, output.live());
}

TEST_F(TerminalServiceTest, ALastPieceFromAWindowThatMovedOnIsShownFromWhereItStarts) {
    auto id = open(phone);
    int pid = service.session(id, "phone-1")->pid();
    type(id, "head -c 2000000 /dev/zero | tr '\\0' x; exit\n");
    ASSERT_TRUE(gone(pid));
    ASSERT_TRUE(queue.waitFor([&] { return !phone.receivedOf<msg::TerminalClosed>().empty(); }));

    // What went out before the end ran up to one position; the last piece comes from the window's start.
    auto messages = phone.received();
    ASSERT_GE(messages.size(), 3u);
    std::uint64_t before = 0;
    for (std::size_t i = 0; i + 2 < messages.size(); ++i)
        if (const auto* piece = messages[i].as<msg::TerminalOutput>()) before += piece->data.size();
    const auto* notice = messages[messages.size() - 3].as<msg::TerminalShown>();
    ASSERT_NE(notice, nullptr) << "the jump is told before the last piece";
    EXPECT_GT(notice->position, before);
    EXPECT_EQ(messages[messages.size() - 2].as<msg::TerminalOutput>()->data.size(),
              TerminalService::lastPiece);
}

TEST_F(TerminalServiceTest, ReattachingGoesOnFromWhatTheDeviceHasOrSendsTheWholeWindowAgain) {
    auto id = open(phone);
    type(id, "echo one\n");
    ASSERT_TRUE(arrives(phone, id, "one\r\n"));
    service.detach();
    std::uint64_t have = phone.output(id).size();
    type(id, "echo two\n");
    auto& output = service.session(id, "phone-1")->output();
    ASSERT_TRUE(queue.waitFor(
        [&] { return std::string(asText(output.read(have, 1000))).find("two\r\n") != std::string::npos; }));
    EXPECT_EQ(phone.output(id).find("two\r\n"), std::string::npos) << "nothing streams while detached";

    Link again{queue};
    service.show(id, have, 100, 30, "phone-1", again.connection);
    EXPECT_TRUE(arrives(again, id, "two\r\n"));
    EXPECT_EQ(again.receivedOf<msg::TerminalShown>().at(0).position, have);
    EXPECT_EQ(phone.output(id) + again.output(id), std::string(asText(output.read(0, output.live()))));

    Link fresh{queue};
    service.show(id, output.live() + 100, 80, 24, "phone-1", fresh.connection);
    EXPECT_TRUE(arrives(fresh, id, "two\r\n"));
    EXPECT_EQ(fresh.receivedOf<msg::TerminalShown>().at(0).position, 0u);
    EXPECT_EQ(fresh.output(id), std::string(asText(output.read(0, output.live()))));
}

TEST_F(TerminalServiceTest, AShellThatExitsWhileShownSendsItsLastOutputThenClosedAndLeavesTheList) {
    auto detachedID = open(phone);
    auto id = open(phone);  // the stream moved to this one
    type(detachedID, "exit\n");
    auto detachedPid = service.session(detachedID, "phone-1")->pid();
    ASSERT_TRUE(gone(detachedPid));

    type(id, "echo last''words; exit\n");
    ASSERT_TRUE(queue.waitFor([&] { return !phone.receivedOf<msg::TerminalClosed>().empty(); }));
    auto messages = phone.received();
    EXPECT_TRUE(messages.back().is<msg::TerminalClosed>());
    EXPECT_NE(phone.output(id).find("lastwords\r\n"), std::string::npos);
    EXPECT_EQ(phone.receivedOf<msg::TerminalClosed>(), std::vector<msg::TerminalClosed>{{id}})
        << "the terminal that ended while detached just left";
    EXPECT_EQ(service.list("phone-1").terminals.size(), 0u);
}

TEST_F(TerminalServiceTest, AfterASwitchUnderCongestionTheWaitingRetryServesTheTerminalShownNow) {
    auto first = open(phone);
    type(first, "head -c 600000 /dev/zero\n");
    auto& output = service.session(first, "phone-1")->output();
    ASSERT_TRUE(queue.waitFor([&] { return output.live() >= 600'000; }));

    auto second = open(phone);
    type(second, "echo sec''ond\n");
    auto& secondOutput = service.session(second, "phone-1")->output();
    ASSERT_TRUE(queue.waitFor([&] {
        return secondOutput.live() > 0 &&
               std::string(asText(secondOutput.read(0, 4096))).find("second") != std::string::npos;
    }));
    // Quiet now: only the retry that was waiting for the first terminal can carry this output out.
    phone.drain();
    queue.advance(TerminalService::congestionPoll);
    phone.drain();
    EXPECT_NE(phone.output(second).find("second\r\n"), std::string::npos);
}

TEST_F(TerminalServiceTest, AtTheEndHungUpShellsGetAMomentToExitAndTheRestAreKilled) {
    auto ending = std::make_unique<TerminalService>(queue, defaults, test::launchIn(home.path()));
    std::vector<int> pids;
    auto openRunning = [&](const std::string& line) {
        auto before = phone.receivedOf<msg::TerminalShown>().size();
        ending->show(0, 0, 80, 24, "phone-1", phone.connection);
        queue.runReady();
        auto id = phone.receivedOf<msg::TerminalShown>().at(before).id;
        auto* session = ending->session(id, "phone-1");
        pids.push_back(session->pid());
        session->pendingInput = toBytes(line + "\n");
        session->writePending();
        return arrives(phone, id, "ready-42");
    };
    // One that tidies up when hung up, and one that ignores the hang-up.
    ASSERT_TRUE(
        openRunning("exec sh -c 'trap \"echo bye > hung-up; exit\" HUP; echo ready-$((6*7)); while :; do "
                    "sleep 0.05; done'"));
    ASSERT_TRUE(openRunning("trap '' HUP; echo ready-$((6*7)); exec sleep 1000"));

    // As the server stops: every terminal is hung up, and the service goes before its queue runs again.
    ending->closeAll();
    ending.reset();
    EXPECT_EQ(test::fileText(home.path() / "hung-up"), "bye\n") << "the tidy shell had its moment";
    for (int pid : pids) EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid))) << pid;
}

TEST_F(TerminalServiceTest, FiveHundredOpensAndHangUpsLeaveNoProcessOrDescriptorBehind) {
    auto before = test::openDescriptors(::getpid());
    for (int round = 0; round < 42; ++round) {
        for (std::size_t i = 0; i < TerminalService::terminalLimit; ++i) open(phone);
        service.closeAll();
        for (int pid : shells) ASSERT_TRUE(gone(pid)) << "round " << round;
        shells.clear();
    }
    queue.advance(TerminalSession::killDelay);
    EXPECT_EQ(test::zombieChildren(), 0);
    EXPECT_EQ(test::openDescriptors(::getpid()), before);
}

}  // namespace
}  // namespace mirl
