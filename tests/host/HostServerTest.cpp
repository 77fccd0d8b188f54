// The server's rules for pairing, admission and the admitted device, on a manual clock and a scripted
// listener: every wait is exact and nothing touches the network.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/fakes/Files.h"
#include "tests/host/ServerFixture.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

// A server without any pairing still listens and advertises. It gets its identifier at the start,
// and gives the same one in the advertisement and in its hello. A device with an unknown secret
// gets that hello, then an error, and is cut off.
TEST_F(HostServerTest, ListensWithAKeyNobodyHoldsAndAdvertisesItself) {
    EXPECT_TRUE(server->pairedPhones().empty());
    EXPECT_FALSE(server->hostID());
    start();
    ASSERT_EQ(listeners.size(), 1u);
    EXPECT_TRUE(listener().started);
    EXPECT_TRUE(listener().parameters.ipv4Only);
    EXPECT_EQ(statuses.back(), "No iPhone or iPad paired yet");

    auto id = server->hostID();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 36u);
    // Uppercasing a copy and comparing it with the original shows that the identifier holds no
    // lowercase letters.
    EXPECT_EQ(*id, [&] {
        std::string up = *id;
        for (auto& c : up) c = char(std::toupper(c));
        return up;
    }());
    ASSERT_TRUE(advertiser.published);
    EXPECT_EQ(advertiser.published->name, "Test Host");
    EXPECT_EQ(advertiser.published->type, "_mirlbeam._tcp");
    EXPECT_EQ(advertiser.published->port, 47800);
    EXPECT_EQ(advertiser.published->txt.at("id"), *id);

    Device stranger = hello(PairingSecret::random());
    auto hellos = stranger.receivedOf<msg::Hello>();
    ASSERT_EQ(hellos.size(), 1u);
    EXPECT_EQ(hellos[0].hello, (Hello{"Test Host", 2, *id, std::nullopt, std::nullopt}));
    auto errors = stranger.receivedOf<msg::Error>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "This device isn't paired with the Mac any more.");
    // The link stays open for exactly 300 ms after the error: at 299 ms it is still up, one more
    // and it is cancelled.
    queue.advance(299ms);
    EXPECT_FALSE(stranger.cancelled());
    queue.advance(1ms);
    EXPECT_TRUE(stranger.cancelled());
}

TEST_F(HostServerTest, PairsWithTheOfferedSecretAndKnowsTheDeviceAgain) {
    start();
    auto secret = PairingSecret::random(), other = PairingSecret::random();
    Device phone = pair(secret, "Ann's Phone", "ann");
    // Index 0 is the listener from start(); the offer brought a second one, and that one carries
    // the offered key.
    EXPECT_TRUE(hasKey(*listeners[1], secret));
    EXPECT_EQ(paired, std::vector<std::string>{"Ann's Phone"});
    EXPECT_EQ(statuses.back(), "Connected to Ann's Phone");
    auto state = phone.receivedOf<msg::PrivacyState>();
    // The state comes once and without being asked for. Other tests here take it as the sign that
    // a device was admitted.
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].state, (PrivacyState{false, true}));
    ASSERT_EQ(server->pairedPhones().size(), 1u);
    EXPECT_EQ(server->pairedPhones()[0].secret, secret);

    // The offer is used up: closing the pairing window rebuilds the keys with the paired device first.
    server->offer(other);
    // Run between the two offers so that the second secret is really on offer before the pairing
    // window closes.
    queue.runReady();
    server->offer(std::nullopt);
    queue.runReady();
    EXPECT_TRUE(hasKey(listener(), secret));
    EXPECT_FALSE(hasKey(listener(), other));

    // A second device proving the same secret matches the stored record, under its identifier.
    phone.transport->report(Transport::State::cancelled);
    queue.runReady();
    // With a pairing stored the idle text is this one, not the "No iPhone or iPad paired yet" of
    // an empty store.
    EXPECT_EQ(statuses.back(), "Waiting for an iPhone or iPad");
    Device again = hello(secret, "Ann's Tablet", "someone-else");
    EXPECT_TRUE(again.receivedOf<msg::Error>().empty());
    EXPECT_EQ(statuses.back(), "Connected to Ann's Tablet");
    // The secret decides which record matches. The stored identifier stays "ann" although the
    // hello said "someone-else", while the name follows the hello.
    EXPECT_EQ(server->pairedPhones()[0].deviceID, "ann");
    EXPECT_EQ(server->pairedPhones()[0].name, "Ann's Tablet");

    // Known again after a restart of the program.
    auto reloaded = PairedPhones::open(folder);
    ASSERT_TRUE(reloaded);
    // Read afresh from the folder, so this compares what was written with what the server holds in
    // memory.
    EXPECT_EQ(reloaded->phones(), server->pairedPhones());
}

TEST_F(HostServerTest, KeepsTheDisplayOnWhileADeviceIsAdmittedAndWakesItAtEachAdmission) {
    start();
    auto secret = PairingSecret::random();
    displaySleep.refuses = true;
    Device phone = pair(secret, "Phone", "phone-1");
    // Waking the display and holding it on are counted apart: the wake happens even though the
    // hold is refused.
    EXPECT_EQ(displaySleep.activities, 1);
    EXPECT_EQ(displaySleep.held, 0) << "the desktop refused";

    displaySleep.refuses = false;
    // The first link is still open here, so the retry hangs on the new admission and not on a
    // device having left.
    Device again = hello(secret, "Phone", "phone-1");
    EXPECT_EQ(displaySleep.activities, 2);
    EXPECT_EQ(displaySleep.held, 1) << "a refused hold is tried again";
    EXPECT_EQ(displaySleep.lastReason, DisplayAwake::holdReason);
    Device third = hello(secret, "Phone", "phone-1");
    EXPECT_EQ(displaySleep.activities, 3);
    EXPECT_EQ(displaySleep.held, 1) << "one hold at most";

    // The two earlier links were replaced by this one, so its end leaves no device admitted and
    // the hold is released.
    third.transport->report(Transport::State::cancelled);
    queue.runReady();
    EXPECT_EQ(displaySleep.held, 0);
}

TEST_F(HostServerTest, APairingThatCouldNotBeSavedIsNotAdmittedLater) {
    start();
    // A folder where the temporary file must go makes every save fail, even for root.
    fs::create_directories(folder / "paired-phones.json.new" / "blocker");
    auto secret = PairingSecret::random();
    Device first = pair(secret, "Phone", "phone-1");
    auto errors = first.receivedOf<msg::Error>();
    ASSERT_EQ(errors.size(), 1u);
    // Only the opening is compared, because the reason that follows comes from the failed save.
    EXPECT_TRUE(errors[0].text.starts_with("The Mac couldn't save this pairing: ")) << errors[0].text;
    // The failed save leaves nothing in memory either; otherwise the next hello would match a
    // pairing that a restart loses.
    EXPECT_TRUE(server->pairedPhones().empty());
    EXPECT_TRUE(paired.empty());

    // Still offered, still unsaved: the next try is refused for the same reason, not let in.
    Device second = hello(secret);
    ASSERT_EQ(second.receivedOf<msg::Error>().size(), 1u);
    EXPECT_TRUE(second.receivedOf<msg::PrivacyState>().empty());

    fs::remove_all(folder / "paired-phones.json.new");
    // The secret is still on offer, so a plain hello is enough to pair once the folder is out of
    // the way.
    Device third = hello(secret);
    EXPECT_TRUE(third.receivedOf<msg::Error>().empty());
    EXPECT_EQ(server->pairedPhones().size(), 1u);
}

TEST_F(HostServerTest, AFailedForgettingSaysWhyAndStillLetsTheDeviceGo) {
    start();
    auto secret = PairingSecret::random();
    Device phone = pair(secret, "Phone", "phone-1");
    // Blocked only after the pairing was saved, so the forgetting is the first save to fail.
    fs::create_directories(folder / "paired-phones.json.new" / "blocker");
    server->forget("phone-1");
    queue.runReady();
    EXPECT_TRUE(statuses.back().starts_with("Couldn't forget that device: ")) << statuses.back();
    // The device is dropped from memory, its link is cut and its key is withdrawn, whether or not
    // the file could be written.
    EXPECT_TRUE(server->pairedPhones().empty());
    EXPECT_TRUE(phone.cancelled());
    EXPECT_FALSE(hasKey(listener(), secret)) << "its key still opens the door";
    // The file could not be written: it still names the device, untouched.
    auto reloaded = PairedPhones::open(folder);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->phones().size(), 1u);
}

TEST_F(HostServerTest, ForgettingEndsTheVisitAndIgnoresWhatTheDeviceStillSays) {
    start();
    auto secret = PairingSecret::random();
    Device phone = pair(secret, "Phone", "phone-1");
    server->forget("phone-1");
    queue.runReady();
    // Cancelled without moving the clock: a forgotten device gets no 300 ms of grace, unlike one
    // that is turned away or replaced.
    EXPECT_TRUE(phone.cancelled());
    EXPECT_FALSE(hasKey(listener(), secret));
    EXPECT_TRUE(server->pairedPhones().empty());

    // Its link lingers until the close report; a ping in between gets no answer.
    say(phone, msg::Ping{clientPingBit | 5});
    // The ping came after the forgetting, so it must not be treated as coming from an admitted
    // device even though the transport still delivers it.
    EXPECT_EQ(echoes(phone), 0u);
}

TEST_F(HostServerTest, SwitchingSharingOffTellsTheDeviceAndStopsListeningToIt) {
    start();
    Device phone = pair(PairingSecret::random(), "Phone", "phone-1");
    say(phone, msg::Ping{clientPingBit | 1});
    // Shows that pings are answered while admitted, which gives the unchanged count after
    // switching off its meaning.
    EXPECT_EQ(echoes(phone), 1u) << "a device ping is echoed";

    server->setSharing(false);
    // Runs what is due without moving the clock, so the 300 ms before the cut are counted from
    // here.
    queue.runReady();
    EXPECT_EQ(phone.receivedOf<msg::SharingOff>().size(), 1u);
    EXPECT_TRUE(listener().cancelled);
    EXPECT_FALSE(advertiser.published);
    EXPECT_EQ(statuses.back(), "Sharing is off");
    say(phone, msg::Ping{clientPingBit | 2});
    // Still 1 from before: the link is open for its last 300 ms, but the device is no longer
    // listened to.
    EXPECT_EQ(echoes(phone), 1u) << "nothing it says is acted on any more";
    queue.advance(299ms);
    EXPECT_FALSE(phone.cancelled());
    queue.advance(1ms);
    EXPECT_TRUE(phone.cancelled());

    // The same state again does nothing at all.
    auto before = statuses.size();
    server->setSharing(false);
    queue.runReady();
    // Each real switch reports a status, so an unchanged count shows that the repeated call went
    // no further.
    EXPECT_EQ(statuses.size(), before);

    server->setSharing(true);
    queue.runReady();
    EXPECT_FALSE(listener().cancelled);
    EXPECT_TRUE(advertiser.published);
}

TEST_F(HostServerTest, AHelloThatComesAsSharingGoesOffOrDuringATakeBackIsTurnedAway) {
    start();
    auto secret = PairingSecret::random();
    Device first = pair(secret, "Phone", "phone-1");
    // A device is sent its privacy state on admission and not when it is turned away, so having
    // one stands for being admitted.
    auto admitted = [](const Device& device) { return !device.receivedOf<msg::PrivacyState>().empty(); };
    ASSERT_TRUE(admitted(first));

    // Switching off cancels the waiting links, but a hello may already be on its way.
    Device late = connect();
    server->setSharing(false);
    queue.runReady();
    // The secret is valid and the device is paired, so only the switched-off sharing can be the
    // reason for turning it away.
    say(late, msg::Hello{{"Phone", 2, "phone-1", secret.proof(), {}}});
    run();
    EXPECT_FALSE(admitted(late));
    EXPECT_TRUE(late.cancelled());
    EXPECT_EQ(statuses.back(), "Sharing is off");

    // A take-back turns sharing off in the same step, so a hello that follows finds it off.
    server->setSharing(true);
    // The scripted listener does not become ready by itself; the test has to report it after
    // sharing comes back.
    listener().report(Listener::State::ready);
    Device phone = hello(secret, "Phone", "phone-1");
    ASSERT_TRUE(admitted(phone));
    Device other = connect();
    EXPECT_EQ(server->takeBack(), "Phone");
    // Sent right after takeBack() without running the queue in between, which is the narrowest gap
    // a hello can fall into.
    say(other, msg::Hello{{"Other", 2, "phone-2", secret.proof(), {}}});
    run();
    EXPECT_FALSE(admitted(other)) << "admitted while the computer was being taken back";
    // The pause is written to the settings, not only kept in the running server.
    EXPECT_TRUE(defaults.boolean(HostServer::pausedKey));
    auto told = phone.received();
    // Guards the size() - 2 below, which would wrap around on a shorter list.
    ASSERT_GE(told.size(), 2u);
    // The order matters: the device first learns that it was taken back, then that sharing is off,
    // and nothing follows.
    EXPECT_TRUE(told[told.size() - 2].is<msg::TakenBack>());
    EXPECT_TRUE(told.back().is<msg::SharingOff>()) << "something was sent after the device was told why";
}

TEST_F(HostServerTest, KeepsAtMostSixteenSilentConnectionsForTenSeconds) {
    start();
    std::vector<Device> silent;
    // All seventeen connect at the same moment of the manual clock, so the survivors run out of
    // time together.
    for (int i = 0; i < 17; ++i) silent.push_back(connect());
    EXPECT_TRUE(silent[0].cancelled()) << "the seventeenth drops the oldest";
    for (int i = 1; i < 17; ++i) EXPECT_FALSE(silent[std::size_t(i)].cancelled());

    // A paired device still gets in.
    auto secret = PairingSecret::random();
    Device phone = pair(secret, "Phone", "phone-1");
    EXPECT_EQ(statuses.back(), "Connected to Phone");

    queue.advance(10s);
    for (int i = 1; i < 17; ++i) EXPECT_TRUE(silent[std::size_t(i)].cancelled()) << i;
    // The ten seconds are for links that have not said hello; an admitted device is no longer held
    // to them.
    EXPECT_FALSE(phone.cancelled());
    // A hello after its time is dropped.
    say(silent[5], msg::Hello{{"Late", 2, "late", secret.proof(), {}}});
    EXPECT_TRUE(silent[5].receivedOf<msg::PrivacyState>().empty());
}

TEST_F(HostServerTest, ANewDeviceReplacesTheOldOne) {
    start();
    auto a = PairingSecret::random(), b = PairingSecret::random();
    Device first = pair(a, "First", "first");
    Device second = pair(b, "Second", "second");
    auto replaced = first.receivedOf<msg::Replaced>();
    ASSERT_EQ(replaced.size(), 1u);
    // The notice goes to the device that has to leave and names the one that took its place.
    EXPECT_EQ(replaced[0].by, "Second");
    queue.advance(300ms);
    EXPECT_TRUE(first.cancelled());
    // This close report arrives after the second device was admitted. It has to be matched to its
    // own link, or it would end the new visit.
    first.transport->report(Transport::State::cancelled);
    queue.runReady();
    EXPECT_EQ(statuses.back(), "Connected to Second") << "the old link's end does not touch the new one";

    // The same device again: no "replaced", but the old link still goes.
    Device secondAgain = hello(b, "Second", "second");
    // The identifier is the same, so the device would only be told that it had replaced itself.
    EXPECT_TRUE(second.receivedOf<msg::Replaced>().empty());
    queue.advance(300ms);
    EXPECT_TRUE(second.cancelled());
    EXPECT_FALSE(secondAgain.cancelled());
}

TEST_F(HostServerTest, RetriesAFailingListenerAndSaysSoFromTheSixthTime) {
    start();
    for (int failure = 1; failure <= 5; ++failure) {
        // The listener never reports ready in this loop, so the failures add up to five in a row.
        listener().report(Listener::State::failed, LinkError::posix(EADDRINUSE));
        // The advertisement goes at once with the listener and returns with the next try, which
        // comes within 500 ms.
        EXPECT_FALSE(advertiser.published) << "advertised while nothing listens";
        queue.advance(500ms);
        EXPECT_TRUE(advertiser.published) << "not advertised again with the new listener";
    }
    EXPECT_EQ(statuses.back(), "No iPhone or iPad paired yet") << "five failures show no text";
    listener().report(Listener::State::failed, LinkError::posix(EADDRINUSE));
    EXPECT_TRUE(statuses.back().starts_with("Can't accept connections: ")) << statuses.back();

    // A listener the system refuses outright counts too; after the twentieth failure none is planned.
    refuseListening = LinkError::posix(EADDRINUSE);
    // A refused attempt leaves no listener behind, so the count must stay where it is from here
    // on.
    auto made = listeners.size();
    // Six failures are counted so far; a minute is long enough for the fourteen that remain up to
    // the twentieth.
    queue.advance(60s);
    EXPECT_EQ(listeners.size(), made);
    EXPECT_FALSE(advertiser.published);
    // An empty queue is the proof that no further try is planned; an unchanged listener count
    // alone could also mean a longer wait.
    EXPECT_EQ(queue.pending(), 0u);
}

TEST_F(HostServerTest, AFailedFirstListenStillPutsWindowsBackAndLaterForwardsTheCursor) {
    // An earlier run left a window fitted that has closed since: recovery forgets it.
    WindowFitter::Fitted left{.windowID = 77,
                              .pid = 7,
                              .original = {0, 0, 800, 600},
                              .current = {0, 0, 400, 700},
                              .viewport = {400, 700},
                              .parked = true};
    defaults.setString(WindowFitter::recordKey, *WindowFitter::encodeRecord({left}));
    refuseListening = LinkError::posix(EADDRINUSE);
    // Recovery of fitted windows must not depend on listening: start() reports the failure, and
    // the record is still dealt with.
    ASSERT_FALSE(server->start());
    run();
    // Window 77 is not on the scripted desktop, so there is nothing to put back and its entry is
    // dropped, leaving an empty list.
    EXPECT_EQ(defaults.string(WindowFitter::recordKey), "[]");

    // Sharing switched off and on again brings the listener up; the pointer's shape then reaches the
    // device that hovers over the shared window.
    refuseListening.reset();
    server->setSharing(false);
    server->setSharing(true);
    listener().report(Listener::State::ready);
    // Selecting a window needs one to exist, on a screen that contains it, so both are set up
    // before the phone asks.
    displays.screens[1] = {Rect{0, 0, 1920, 1080}};
    windows.add({.id = 4021,
                 .pid = 812,
                 .appID = "org.example.Editor",
                 .appName = "Editor",
                 .frame = {100, 100, 1000, 800}});
    Device phone = pair(PairingSecret::random(), "Phone", "phone-1");
    run();
    say(phone, msg::SelectWindow{4021});
    run();
    // Set before the hover, so the shape is there to be read once the pointer is over the window.
    cursorShapes.shape = platform::CursorShape{{0x89, 'P', 'N', 'G'}, 16, 16, 1, 1};
    // Hover points are fractions of the shared window: 0.5 and 0.5 in a 1000 by 800 frame at 100,
    // 100 is its middle, 600, 500 on the screen.
    say(phone, msg::Hover{NormalizedPoint{0.5F, 0.5F}});
    advance(1s);
    // A full second passes and the shape does not change, so it is sent once and not repeated.
    EXPECT_EQ(phone.receivedOf<msg::Cursor>().size(), 1U);
}

TEST_F(HostServerTest, ADamagedStoreStopsTheStartAndIsLeftAlone) {
    fs::create_directories(folder);
    // Valid JSON, but the phone entry has only a name, so the damage lies in missing fields and
    // not in the syntax.
    const std::string damaged = R"({"hostID":"X","phones":[{"name":"n"}]})";
    {
        // The stream is a temporary that closes at the end of the statement, so the text is in the
        // file before the server opens it.
        std::ofstream(folder / "paired-phones.json") << damaged;
    }
    auto started = server->start();
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find("damaged"), std::string::npos) << started.error();
    // The file must keep its exact content: writing a fresh store over it would lose whatever
    // could still be recovered.
    EXPECT_EQ(test::readFile(folder / "paired-phones.json"), damaged);
    // The store is opened before anything listens, so a failure there leaves no listener behind.
    EXPECT_TRUE(listeners.empty());
}

}  // namespace
}  // namespace mirl
