// Connecting to a host: the ways tried and when each is given up, the hellos, the record of the
// pairing, and what the user sees when a connection ends.

#include "tests/viewer/SessionFixture.h"

namespace mirl::test {
namespace {

platform::ServiceBrowser::Found service(const std::string& name, const std::string& id) {
    return {name + "._mirlbeam._tcp.local%eth0", name, "10.0.0.9", 47800,
            std::map<std::string, std::string>{{"id", id}}};
}

// Walks through the whole timetable of one connect. The nearby service gets 3 s, then each stored
// address gets 10 s, so with two addresses the trouble appears 23 s after the start. A host that
// is found nearby but silent must not use up the longer wait.
TEST_F(SessionTest, ANearbyHostIsTriedAsItsServiceThenAtEachAddress) {
    auto mac = pair("h1", "Studio", {"10.0.0.5", "10.0.0.6:9000"});
    start();
    browser.report({service("Studio", "h1")});
    run();
    // The order matters, since the ways are dialled in it: the service first, then the addresses
    // as they were stored.
    auto targets = session->candidates(mac);
    ASSERT_EQ(targets.size(), 3U);
    EXPECT_TRUE(targets[0].isNearby);
    EXPECT_EQ(targets[2].endpoint, (Endpoint{"10.0.0.6", 9000, std::nullopt}));
    EXPECT_EQ(targets[2].address, "10.0.0.6:9000");

    session->connect("h1");
    run();
    EXPECT_EQ(model().phase, (Phase{Phase::Connecting{"Studio"}}));
    // The identity handed to the dialler comes from the stored secret.
    EXPECT_EQ(keys.back(), mac.secret.id());
    advance(3s);
    ASSERT_EQ(dialled.size(), 2U);
    EXPECT_EQ(dialledTo[1], (HostPort{"10.0.0.5", 47800}));
    // One second short of the 10 s limit, so the next address must not have been dialled yet; the
    // second after it tips it over.
    advance(9s);
    EXPECT_EQ(dialled.size(), 2U);
    advance(1s);
    ASSERT_EQ(dialled.size(), 3U);
    advance(10s);
    ASSERT_TRUE(model().trouble);
    EXPECT_EQ(model().trouble->title, "Studio isn't answering");
    EXPECT_EQ(model().phase, (Phase{Phase::Browsing{}}));
}

// No queue is run here, so both the refusal and the later dial have to happen inside `connect`
// itself. With no tunnel address on this computer the session doesn't even dial, and explains at
// once instead of letting a wait run out.
TEST_F(SessionTest, AHostKnownOnlyByATunnelAddressNeedsTheTunnel) {
    pair("h1", "Studio", {"100.101.102.103"});
    start();
    session->connect("h1");
    EXPECT_TRUE(dialled.empty());
    ASSERT_TRUE(model().trouble);
    EXPECT_EQ(model().trouble->title, "Tailscale is off on this Mac");
    EXPECT_EQ(model().trouble->fix, Trouble::Fix::openTailscale);
    // The session asks for this list through a callback, so a change made after `start` counts at
    // the next `connect`. That connect also takes down the trouble left by the first.
    tailscale = {"100.64.0.2"};
    session->connect("h1");
    EXPECT_EQ(dialled.size(), 1U);
    EXPECT_FALSE(model().trouble);
}

TEST_F(SessionTest, TheViewersHelloCarriesItsNameIdentifierProofAndPrivacyWish) {
    auto mac = pair("h1", "Studio", {"10.0.0.5"});
    // The wish is kept per host, under "privacy." followed by the host's id.
    defaults.setBoolean("privacy.h1", true);
    start();
    session->connect("h1");
    run();
    ready();
    auto hellos = sentOf<msg::Hello>();
    ASSERT_EQ(hellos.size(), 1U);
    EXPECT_EQ(hellos[0].hello.name, "Desk");
    EXPECT_EQ(hellos[0].hello.protocolVersion, 2);
    // The identifier sent is the one kept in the defaults, which lets a host know this viewer
    // again on a later connection.
    EXPECT_EQ(hellos[0].hello.deviceID.str(), *defaults.string("viewer.deviceID"));
    EXPECT_EQ(hellos[0].hello.proof, mac.secret.proof());
    EXPECT_EQ(hellos[0].hello.wantsPrivacy, true);

    // Without a computer name the hello falls back to "Mac". The name and the privacy wish are
    // both changed on a running session, so the second hello shows they are read anew for each
    // connection.
    computerName.reset();
    defaults.setBoolean("privacy.h1", false);
    session->connect("h1");
    run();
    ready();
    // `sentOf` reads the newest connection, so index 0 is the second connection's hello and not
    // the first one's.
    EXPECT_EQ(sentOf<msg::Hello>().at(0).hello.name, "Mac");
    EXPECT_EQ(sentOf<msg::Hello>().at(0).hello.wantsPrivacy, false);
}

TEST_F(SessionTest, AHostsHelloRenamesItAndNotesTheAddressButAHelloWithoutAWindowListIsStillGivenUp) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    connectTo("h1", "Big Studio");
    EXPECT_EQ(model().hostName, "Big Studio");
    EXPECT_EQ(model().paired.mac(std::string("h1"))->name, "Big Studio");
    EXPECT_TRUE(model().paired.mac(std::string("h1"))->lastSeen);
    // The hello doesn't stop the 10 s limit; without a window list the connection is still
    // cancelled. A host that greets and then hangs would otherwise hold the viewer in between for
    // good.
    advance(10s);
    EXPECT_EQ(model().phase, (Phase{Phase::Browsing{}}));
    EXPECT_EQ(transport().cancels, 1);
}

TEST_F(SessionTest, ACodeTypedNowPairsANewHostAndReplacesAKnownOnesSecret) {
    // This record's secret is built from bytes of 1 and the code below from bytes of 9, so the
    // last check can tell a replaced secret from the old one.
    pair("h1", "Studio");
    start();
    auto code = PairingSecret(Bytes(16, 9));
    // A host found nearby that isn't tied to a pairing: which record gets written depends on the
    // id in its hello.
    Target target{"Found", {"10.0.0.9", 47800, std::string("svc")}, std::nullopt, std::nullopt, true};
    connectWithCode(target, code);
    hostSays(msg::Hello{{"New Host", 2, "h2", std::nullopt, std::nullopt}});
    ASSERT_TRUE(model().paired.mac(std::string("h2")));
    EXPECT_EQ(model().paired.mac(std::string("h2"))->secret, code);
    EXPECT_EQ(model().hostID, "h2");

    // The same target and code, but this time the hello gives the id of a known host. Because the
    // code was typed just now, it replaces the stored secret; on a stored secret such a change of
    // id is refused, as a later test shows.
    connectWithCode(target, code);
    hostSays(msg::Hello{{"Studio", 2, "h1", std::nullopt, std::nullopt}});
    EXPECT_EQ(model().paired.mac(std::string("h1"))->secret, code);
}

TEST_F(SessionTest, ASecondHelloOnTheSameLinkChangesNothing) {
    start();
    auto code = PairingSecret(Bytes(16, 9));
    Target target{"Found", {"10.0.0.9", 47800, std::string("svc")}, std::nullopt, std::nullopt, true};
    connectWithCode(target, code);
    hostSays(msg::Hello{{"New Host", 2, "h2", std::nullopt, std::nullopt}});
    // Taken after the first hello, so it already holds h2, and the comparison below covers every
    // record.
    auto paired = model().paired.all();
    // Neither another host's name nor a new name for this one: a host cannot fill the list.
    hostSays(msg::Hello{{"Other Host", 2, "h3", std::nullopt, std::nullopt}});
    hostSays(msg::Hello{{"Renamed", 2, "h2", std::nullopt, std::nullopt}});
    EXPECT_EQ(model().paired.all(), paired);
    EXPECT_EQ(model().hostID, "h2");
    EXPECT_EQ(model().hostName, "New Host");
}

// The link is opened with a's secret, which proves nothing about b. If the hello's id were taken
// at its word, a could rename b or overwrite its record. So the link is cancelled, both records
// stay as they were, and the user is asked for a code for the target that was dialled.
TEST_F(SessionTest, AHostThatNamesAnotherPairedHostOnAStoredSecretIsRefused) {
    auto a = pair("a", "Attic", {"10.0.0.5"}, 1);
    auto b = pair("b", "Basement", {"10.0.0.6"}, 2);
    start();
    session->connect("a");
    run();
    ready();
    hostSays(msg::Hello{{"Basement", 2, "b", std::nullopt, std::nullopt}});
    EXPECT_EQ(*model().paired.mac(std::string("b")), b);
    EXPECT_EQ(*model().paired.mac(std::string("a")), a);
    EXPECT_NE(model().hostID, "b");
    EXPECT_FALSE(session->hasConnection());
    EXPECT_EQ(transport().cancels, 1);
    EXPECT_EQ(model().phase, (Phase{Phase::Pairing{*model().target}}));
    EXPECT_EQ(model().lastError,
              "Attic didn't accept this Mac. If it was forgotten on the Mac, pair them again.");
}

TEST_F(SessionTest, AStaleAttemptsTimerAndReportsDoNothing) {
    pair("h1", "Studio", {"10.0.0.5"});
    pair("h2", "Office", {"10.0.0.6"});
    start();
    session->connect("h1");
    run();
    // Held here because `transport()` gives the newest connection, which is about to be the second
    // one.
    auto first = dialled.back();
    advance(5s);
    session->connect("h2");
    run();
    first->report(Transport::State::ready);
    run();
    EXPECT_TRUE(messagesOf(*first).empty());
    // Now 11 s since the first connect but 6 s since the second. The first one's 10 s limit has
    // passed and must not end the second attempt, whose own limit is still ahead.
    advance(6s);
    EXPECT_EQ(model().phase, (Phase{Phase::Connecting{"Office"}}));
    EXPECT_EQ(dialled.size(), 2U);
}

TEST_F(SessionTest, AnOrderlyEndOfAStreamReconnectsByItself) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    connected("h1");
    ASSERT_EQ(model().phase, (Phase{Phase::ChoosingWindow{}}));
    // The record that lets the viewer find its way back: the address that worked and the host's
    // id.
    EXPECT_EQ(defaults.string("resume"), R"({"address":"10.0.0.5","id":"h1"})");
    // Empty bytes with the end flag set: the host closed the stream in order. That leaves no error
    // text, unlike a failed connection.
    transport().deliver({}, true);
    run();
    EXPECT_EQ(model().phase, (Phase{Phase::Browsing{}}));
    EXPECT_FALSE(model().lastError);
    // The pause before resuming is exactly 500 ms, checked from both sides. The second dial must
    // have followed by 2.1 s after the end.
    advance(499ms);
    EXPECT_FALSE(model().isResuming);
    advance(1ms);
    EXPECT_TRUE(model().isResuming);
    advance(1600ms);
    EXPECT_EQ(dialled.size(), 2U);
}

TEST_F(SessionTest, ARefusedHandshakeAsksForACodeUnlessARetryIsDue) {
    start();
    Target target{"Found", {"10.0.0.9", 47800, std::string("svc")}, std::nullopt, std::nullopt, true};
    // Written after `start`, so the session doesn't resume from it. It is there to show that a
    // refused code also clears the record.
    defaults.setString("resume", R"({"id":"x"})");
    session->connect(target, PairingSecret(Bytes(16, 3)), true, {});
    run();
    transport().report(Transport::State::failed, LinkError::tls("bad key"));
    run();
    EXPECT_EQ(model().phase, (Phase{Phase::Pairing{target}}));
    EXPECT_EQ(model().lastError, Session::refusalText(target, true));
    EXPECT_FALSE(defaults.contains("resume"));
}

TEST_F(SessionTest, ATlsFailureWhileResumingTriesTheNextWay) {
    pair("h1", "Studio", {"10.0.0.5", "10.0.0.6"});
    // Written before `start`, so the session resumes by itself and no `connect` is called. A
    // refusal then moves on to the second address instead of asking for a code, as it does for a
    // code just typed.
    defaults.setString("resume", R"({"id":"h1"})");
    start();
    advance(2s);
    ASSERT_EQ(dialled.size(), 1U);
    transport().report(Transport::State::failed, LinkError::tls("bad key"));
    run();
    EXPECT_EQ(dialled.size(), 2U);
    EXPECT_EQ(model().phase, (Phase{Phase::Connecting{"Studio"}}));
}

TEST_F(SessionTest, TroublesExplainWhyAPairedHostCantBeReached) {
    auto mac = pair("h1", "Studio", {"10.0.0.5"});
    start();
    // The two flags say whether a dial was attempted and whether it was refused. A refusal means
    // the computer itself answered, so the advice is about the program and not about the network.
    EXPECT_EQ(session->trouble(mac, true, true).title, "Mirlbeam isn't running on Studio");
    mac.lastSeen = ReferenceTime{wallStart - 30};
    // The host's last report that its disk waits for a password is what adds the sentence about a
    // restart.
    mac.away = AwayStatus{{}, {{"filevault", "t", "a", true}}, true};
    EXPECT_EQ(
        session->trouble(mac, true, false).advice,
        "This Mac is online, so the Mac may be off or without internet. If it restarted, it's waiting for "
        "someone to type your password there. It last answered a moment ago.");
    mac.away.reset();
    EXPECT_EQ(session->trouble(mac, false, false).title, "Studio isn't on this network");
    // "A moment ago" covers anything under 60 s: 59 still counts, 60 no longer does.
    mac.lastSeen = ReferenceTime{wallStart - 59};
    EXPECT_EQ(session->relativeTime(*mac.lastSeen), "a moment ago");
    EXPECT_NE(session->relativeTime(ReferenceTime{wallStart - 60}), "a moment ago");
    // Being offline here outranks whatever the attempt showed, so all four combinations give the
    // same title.
    path.report(false);
    run();
    for (bool attempted : {false, true})
        for (bool refused : {false, true})
            EXPECT_EQ(session->trouble(mac, attempted, refused).title, "This Mac is offline");
}

TEST_F(SessionTest, ARefusedConnectionToAPairedHostSaysItsProgramIsNotRunning) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    session->connect("h1");
    run();
    transport().report(Transport::State::failed, LinkError::posix(ECONNREFUSED));
    run();
    ASSERT_TRUE(model().trouble);
    EXPECT_EQ(model().trouble->title, "Mirlbeam isn't running on Studio");
    EXPECT_EQ(model().trouble->macID, "h1");
}

TEST_F(SessionTest, ClosingWhileConnectingLeavesNothingToFireLater) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    session->connect("h1");
    run();
    session->disconnect();
    run();
    // A late failure on the closed connection, then 20 s, longer than the 10 s limit: neither may
    // raise a trouble or dial again.
    transport().report(Transport::State::failed, LinkError::posix(ECONNREFUSED));
    advance(20s);
    EXPECT_FALSE(model().trouble);
    EXPECT_EQ(model().phase, (Phase{Phase::Browsing{}}));
    EXPECT_EQ(dialled.size(), 1U);
}

TEST_F(SessionTest, TheViewersFailureTextsAndEachTroublesAdviceWordForWord) {
    auto studio = pair("h1", "Studio", {"10.0.0.5"});
    auto far = pair("h2", "Far", {"100.101.102.103"});
    start();
    const Target typed{"10.0.0.9", {"10.0.0.9", 47800, std::nullopt}, std::nullopt, "10.0.0.9", false};
    const auto code = PairingSecret(Bytes(16, 9));
    // "(none)" stands in for a missing error, so a case that set no text shows up as a plain
    // mismatch.
    const auto lastError = [this] { return model().lastError.value_or(Text("(none)")).str(); };
    const auto says = [](const Trouble& t) { return t.title.str() + " / " + t.advice.str(); };
    // Copies changed in memory alone: `trouble` judges the record it is given, so these needn't be
    // saved.
    auto seen = studio;
    seen.lastSeen = ReferenceTime{wallStart - 30};
    auto locked = seen;
    locked.away = AwayStatus{{}, {{"filevault", "t", "a", true}}, true};

    struct Case {
        const char* when;
        std::function<std::string()> happen;
        std::string text;
    };
    // The cases share one session and run in this order. The one that takes the network path
    // offline must stay last, because it doesn't bring it back.
    const std::vector<Case> cases{
        {"a typed address that nothing answers",
         [&] {
             session->connect(typed, code, true, {});
             advance(Session::giveUpAway);
             return lastError();
         },
         "10.0.0.9 didn't answer. Check the address, and that Mirlbeam is running on the Mac."},
        {"a typed address that refuses",
         [&] {
             session->connect(typed, code, true, {});
             run();
             transport().report(Transport::State::failed, LinkError::posix(ECONNREFUSED));
             run();
             return lastError();
         },
         "Couldn't connect to 10.0.0.9: Connection refused"},
        {"a pairing that cannot be saved",
         [&] {
             // A folder where the file goes: the write fails, for root too.
             const auto file = temp / "support" / "paired-macs.json";
             std::filesystem::remove(file);
             std::filesystem::create_directories(file / "in-the-way");
             connectTo("h1");
             // Clears the way again, so later cases can save.
             std::filesystem::remove_all(file);
             return lastError();
         },
         "This Mac couldn't save the pairing."},
        {"a stream lost",
         [&] {
             // Past the window list, so the failure counts as a lost stream and not as a failed
             // attempt to connect.
             connected("h1");
             transport().report(Transport::State::failed, LinkError::posix(ECONNRESET));
             run();
             return lastError();
         },
         "The connection to Studio was lost."},
        {"a refused paired host",
         [&] { return Session::refusalText(session->candidates(studio).at(0), false).str(); },
         "Studio didn't accept this Mac. If it was forgotten on the Mac, pair them again."},
        {"a refused code", [&] { return Session::refusalText(typed, true).str(); },
         "That code didn't work. Check that the pairing window is still open on the Mac, and use the code it "
         "shows now."},
        {"a host that refuses", [&] { return says(session->trouble(studio, true, true)); },
         "Mirlbeam isn't running on Studio / The Mac is on and online. Open Mirlbeam there, check that "
         "sharing "
         "is on, and turn on Open at Login in its settings so it comes back after a restart."},
        {"a host that does not answer", [&] { return says(session->trouble(studio, true, false)); },
         "Studio isn't answering / This Mac is online, so the Mac may be off or without internet."},
        {"one seen lately, waiting for its disk's password",
         [&] { return says(session->trouble(locked, true, false)); },
         "Studio isn't answering / This Mac is online, so the Mac may be off or without internet. If it "
         "restarted, it's waiting for someone to type your password there. It last answered a moment ago."},
        {"a host known by a tunnel address", [&] { return says(session->trouble(far, false, false)); },
         "Tailscale is off on this Mac / Far isn't on this network. Turn on Tailscale here to reach it from "
         "anywhere."},
        {"a host elsewhere", [&] { return says(session->trouble(studio, false, false)); },
         "Studio isn't on this network / If you're at home, check that the Mac is on, awake and running "
         "Mirlbeam. To reach it from elsewhere, set up Tailscale on the Mac and on this Mac."},
        {"one seen lately", [&] { return says(session->trouble(seen, false, false)); },
         "Studio isn't on this network / If you're at home, check that the Mac is on, awake and running "
         "Mirlbeam. It last answered a moment ago. To reach it from elsewhere, set up Tailscale on the Mac "
         "and on this Mac."},
        {"this computer offline",
         [&] {
             path.report(false);
             run();
             return says(session->trouble(studio, true, true));
         },
         "This Mac is offline / Connect it to Wi-Fi or cellular data."},
    };
    for (const auto& c : cases) {
        // Ends the previous case's connection and wipes its error, so an old text can't pass for
        // the next case's result.
        session->disconnect();
        session->setLastError(std::nullopt);
        run();
        EXPECT_EQ(c.happen(), c.text) << c.when;
    }
}

}  // namespace
}  // namespace mirl::test
