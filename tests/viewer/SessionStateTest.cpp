// The session's reactions to writes, its announcements, and how it finds hosts and resumes the last.

#include "tests/viewer/SessionFixture.h"

namespace mirl::test {
namespace {

using ServiceFound = platform::ServiceBrowser::Found;

/// A host as the browser finds it on one interface.
ServiceFound service(const std::string& name, std::optional<std::string> id,
                     const std::string& host = "10.0.0.9", const std::string& interface = "eth0") {
    // Without an id there is no TXT data at all, which stands for a service listed before its data
    // is known.
    std::optional<std::map<std::string, std::string>> txt;
    if (id) txt = std::map<std::string, std::string>{{"id", *id}};
    // The interface is part of the key, so one service found on two interfaces makes two entries
    // with the same name.
    return {name + "._mirlbeam._tcp.local%" + interface, name, host, 47800, txt};
}

TEST_F(SessionTest, ViewportFollowsTheViewSizeAndFitOnlyWhenTheyChange) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    connected("h1");
    clearSent();
    session->setMirlSize({400, 300});
    session->setMirlSize({400, 300});
    session->setMirlSize({400, 310});
    session->setFit(Fit::original);
    run();
    // Three messages for four calls, because the repeated 400 by 300 is not sent again. The
    // original fit asks for 0 by 0 in place of the view's size.
    EXPECT_EQ(sentOf<msg::Viewport>(), (std::vector<msg::Viewport>{{400, 300}, {400, 310}, {0, 0}}));
    // No tab is open, so there is no app to put after the prefix of the key.
    EXPECT_EQ(defaults.string("fit."), "original");

    // From here on the same values are set again, and neither a change nor a message may follow.
    changes.clear();
    session->setMirlSize({400, 310});
    session->setFit(Fit::original);
    EXPECT_TRUE(changes.empty());
    // A broken size from a view counts as none, and a repeat of it sends nothing more.
    for (Size bad : {Size{std::nan(""), 1}, Size{-1, 5}, Size{1e300, 1}}) session->setMirlSize(bad);
    EXPECT_EQ(model().mirlSize, Size{});
    // Three from before and one for the first broken size. The other two also count as none, which
    // by then is no change.
    EXPECT_EQ(sentOf<msg::Viewport>().size(), 4U);
}

TEST_F(SessionTest, WithoutAConnectionTheFitIsStoredAndTypingStillClearsTheCaret) {
    start();
    session->setFit(Fit::small);
    session->setMirlSize({10, 10});
    session->setTyping(true);
    session->setTyping(false);
    EXPECT_EQ(defaults.string("fit."), "small");
    EXPECT_EQ(model().mirlSize, (Size{10, 10}));
    // Nothing here may open a connection: the size and the fit are kept for later.
    EXPECT_TRUE(dialled.empty());
}

TEST_F(SessionTest, TheViewsSizeReportKeepsTheFitWhenATabIsSwitchedTo) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    connected("h1", {{1, "Notes", "org.notes", "One", 10, 10}, {2, "Notes", "org.notes", "Two", 10, 10}});
    session->open(WindowInfo{1, "Notes", "org.notes", "One", 10, 10});
    run();
    session->viewSizeReported({800, 600});
    session->open(WindowInfo{2, "Notes", "org.notes", "Two", 10, 10});
    run();
    EXPECT_EQ(model().mirlSize, (Size{800, 600}));
    // The second tab asks for the size reported under the first one, so no new report from the
    // view is needed for the switch.
    EXPECT_EQ(sentOf<msg::Viewport>().back(), (msg::Viewport{800, 600}));
    // While streaming, the full size alone leaves the fitted size to the view.
    session->setFullMirlSize({100, 100});
    EXPECT_EQ(model().mirlSize, (Size{800, 600}));
}

TEST_F(SessionTest, LosingTheLastKeyboardEndsTypingAndTellsTheHost) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    connected("h1", {{1, "Notes", "org.notes", "One", 10, 10}});
    session->open(WindowInfo{1, "Notes", "org.notes", "One", 10, 10});
    // The host's tap starts typing, and the viewer confirms it with the first of the two Typing
    // messages below.
    hostSays(msg::TextFieldTapped{});
    EXPECT_TRUE(model().isTyping);
    // Connecting a keyboard changes nothing; losing it is what ends typing.
    keyboard.set(true);
    EXPECT_TRUE(model().isTyping);
    keyboard.set(false);
    run();
    EXPECT_FALSE(model().isTyping);
    EXPECT_EQ(sentOf<msg::Typing>(), (std::vector<msg::Typing>{{true}, {false}}));
}

TEST_F(SessionTest, ResumesANearbyHostAtOnceAndAnAwayOneAfterTheNetworkHadTimeToListIt) {
    pair("near", "Near", {"10.0.0.5"});
    defaults.setString("resume", R"({"id":"near"})");
    start();
    EXPECT_EQ(browser.starts, 1);
    EXPECT_EQ(browser.startedType, "_mirlbeam._tcp");
    EXPECT_TRUE(model().isResuming);
    EXPECT_EQ(model().resumingName, "Near");
    // The wish alone does not dial: the host must be listed first, or the wait for that must end.
    EXPECT_TRUE(dialled.empty());
    browser.report({service("Near", "near")});
    run();
    ASSERT_EQ(dialled.size(), 1U);
    EXPECT_EQ(dialledTo[0], (HostPort{"10.0.0.9", 47800}));
    EXPECT_EQ(model().resumeAttempts, 1);
}

TEST_F(SessionTest, AnAwayHostIsTriedAtItsAddressesOnceTheWaitEndsAndANetworkChangeRestartsIt) {
    pair("far", "Far", {"10.0.0.5"});
    defaults.setString("resume", R"({"id":"far","address":"10.0.0.5"})");
    start();
    advance(1s);
    // The report comes 1 s into the wait and starts it over. At 2 s only 1 s of the new wait has
    // passed, so nothing is dialled; at 2.6 s it has lasted 1.6 s and is over.
    path.report(true);
    advance(1s);
    EXPECT_TRUE(dialled.empty());
    EXPECT_TRUE(model().isResuming);
    advance(600ms);
    ASSERT_EQ(dialled.size(), 1U);
    EXPECT_EQ(dialledTo[0], (HostPort{"10.0.0.5", 47800}));
}

TEST_F(SessionTest, TwoFailedResumesLeaveATroubleUntilTheNetworkChanges) {
    pair("far", "Far", {"10.0.0.5"});
    defaults.setString("resume", R"({"id":"far"})");
    start();
    advance(2s);
    ASSERT_EQ(dialled.size(), 1U);
    // The first failure is followed by another attempt within the next 3 s.
    transport().report(Transport::State::failed, LinkError::posix(ETIMEDOUT));
    advance(3s);
    ASSERT_EQ(dialled.size(), 2U);
    transport().report(Transport::State::failed, LinkError::posix(ETIMEDOUT));
    // After the second failure no amount of waiting shown here brings a third dial; the trouble
    // takes its place.
    advance(10s);
    EXPECT_EQ(dialled.size(), 2U);
    ASSERT_TRUE(model().trouble);
    EXPECT_EQ(model().trouble->title, "Far isn't answering");
    // A network report makes the session forget both failures: the trouble goes and a new attempt
    // starts.
    path.report(true);
    advance(2s);
    EXPECT_FALSE(model().trouble);
    EXPECT_EQ(dialled.size(), 3U);
}

TEST_F(SessionTest, HostsAreSortedAndKeepTheirIdentifierWithoutTxtData) {
    // This paired name is what gives the service without TXT data its id: it is called Attic as
    // well.
    pair("named", "Attic");
    start();
    browser.report({service("beta", "b"), service("Zeta", "z"), service("Attic", std::nullopt)});
    run();
    ASSERT_EQ(model().hosts.size(), 3U);
    EXPECT_EQ(model().hosts[0].name, "Attic");
    EXPECT_EQ(model().hosts[0].hostID, "named");
    // The order goes by character codes and not by the alphabet: the capital Z comes before the
    // small b, so "beta" is last.
    EXPECT_EQ(model().hosts[1].name, "Zeta");
    browser.report({service("beta", std::nullopt)});
    run();
    // The id is remembered from the earlier report, where the service still had its data.
    EXPECT_EQ(model().hosts[0].hostID, "b");
    EXPECT_TRUE(session->isNearby("b"));
    EXPECT_FALSE(session->isNearby("z"));
}

TEST_F(SessionTest, AHostFoundOnTwoNetworksIsOneHostAndStaysWhileEitherListsIt) {
    start();
    // Studio is listed first on wlan0, yet the eth0 address is expected, so the choice can't rest
    // on the order of the report.
    browser.report({service("Studio", "h1", "192.168.1.9", "wlan0"), service("Attic", "h3"),
                    service("Studio", "h1", "10.0.0.9", "eth0")});
    run();
    ASSERT_EQ(model().hosts.size(), 2U);
    EXPECT_EQ(model().hosts[1].endpoint.host, "10.0.0.9") << "the same one of the two in every report";
    browser.report({service("Attic", "h3"), service("Studio", "h1", "192.168.1.9", "wlan0")});
    run();
    ASSERT_EQ(model().hosts.size(), 2U);
    // With the eth0 entry gone, the host stays and moves to the address that is left.
    EXPECT_EQ(model().hosts[1].endpoint.host, "192.168.1.9");

    // Renamed, and still found under its old name on one network: the first name in name order,
    // whichever network reports first.
    for (bool renamedFirst : {true, false}) {
        auto renamed = service("Atelier", "h1", "10.0.0.9", "eth0");
        auto old = service("Studio", "h1", "192.168.1.9", "wlan0");
        browser.report(renamedFirst ? std::vector{renamed, old} : std::vector{old, renamed});
        run();
        // The entries differ in name but share the id h1, and the id is what makes them one host.
        ASSERT_EQ(model().hosts.size(), 1U);
        EXPECT_EQ(model().hosts[0].name, "Atelier") << (renamedFirst ? "renamed first" : "old first");
    }
}

TEST_F(SessionTest, NoHostIsNearbyWhileThePathIsDownAndTheListedOnesComeBackWithIt) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    browser.report({service("Studio", "h1")});
    run();
    ASSERT_TRUE(session->isNearby("h1"));
    path.report(false);
    run();
    EXPECT_FALSE(model().isOnline);
    EXPECT_TRUE(model().hosts.empty());
    EXPECT_FALSE(session->isNearby("h1")) << "the daemon still lists it, but it cannot be reached";

    // What the browser finds meanwhile waits for the path.
    browser.report({service("Studio", "h1"), service("Attic", "h3")});
    run();
    EXPECT_TRUE(model().hosts.empty());

    // The browser reports nothing new after this. Both hosts come from its last list, which was
    // held back while the path was down.
    path.report(true);
    run();
    ASSERT_EQ(model().hosts.size(), 2U);
    EXPECT_TRUE(session->isNearby("h1"));
    EXPECT_TRUE(session->isNearby("h3"));
}

TEST_F(SessionTest, ABusyNetworkQueueIsLoggedAndAShortDelayIsNot) {
    start();
    // Work that holds the network queue moves the clock while it runs, ahead of the watch's probe.
    auto holdNetwork = [this](Duration d) { net.async([this, d] { clock.set(clock.now() + d); }); };
    // Capturing can't be nested, so each capture is read, and thereby ended, before the next one
    // starts.
    testing::internal::CaptureStderr();
    holdNetwork(50ms);
    watch.advance(100ms);
    net.runReady();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("lag:"), std::string::npos);
    testing::internal::CaptureStderr();
    holdNetwork(200ms);
    watch.advance(100ms);
    net.runReady();
    // Only the first digit is matched, so a measured delay somewhat above 200 ms passes as well.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("lag: network queue busy for 2"),
              std::string::npos);
}

TEST_F(SessionTest, TheLatestSeenPairedHostIsSelectedAtStart) {
    auto older = pair("old", "Old");
    auto newer = pair("new", "New");
    auto macs = PairedMacs::load(temp / "support");
    older.lastSeen = ReferenceTime{10};
    newer.lastSeen = ReferenceTime{20};
    // The newer record is written first, so choosing the one saved last would pick the wrong host.
    ASSERT_TRUE(macs.update(newer));
    ASSERT_TRUE(macs.update(older));
    start();
    EXPECT_EQ(model().hostID, "new");
}

}  // namespace
}  // namespace mirl::test
