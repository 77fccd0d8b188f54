// What the host sends: video and pings on the network queue, the rest on the main queue; the link's
// health; and the privacy wish.

#include "tests/viewer/Png.h"
#include "tests/viewer/SessionFixture.h"

namespace mirl::test {
namespace {

/// A frame of `bytes` bytes: one NAL unit behind its length.
msg::VideoFrame frame(std::size_t bytes, bool key = true) {
    // The filler is 1 throughout; the next lines overwrite the first five bytes, so `bytes` must
    // be at least 5. Below 4 the length would also wrap around.
    Bytes avcc(bytes, 1);
    auto length = static_cast<std::uint32_t>(bytes - 4);
    // The length is big-endian and doesn't count its own four bytes: frame(1000) starts with 996,
    // written as 0, 0, 3, 0xE4.
    for (int i = 0; i < 4; ++i) avcc[std::size_t(i)] = std::uint8_t(length >> (24 - 8 * i));
    // The low five bits are the H.264 unit type: 0x65 gives 5, a key picture, and 0x41 gives 1, an
    // ordinary one.
    avcc[4] = key ? 0x65 : 0x41;
    return {{0, key, std::move(avcc)}};
}
const msg::VideoConfig config{{64, 48, fakeSps, fakePps}};

TEST_F(SessionTest, VideoIsAcknowledgedOnTheNetworkQueueFromZeroForEachConnection) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    connectTo("h1");
    clearSent();
    // A frame that comes before the configuration still counts towards the total, so its 10 bytes
    // are acknowledged, but it also makes the viewer ask for a key frame.
    deliver(transport(), frame(10));
    net.runReady();
    EXPECT_EQ(sentOf<msg::Received>(), (std::vector<msg::Received>{{10}}));
    EXPECT_EQ(sentOf<msg::RequestKeyframe>().size(), 1U);  // No configuration yet.
    hostSays(config);
    for (int i = 0; i < 2; ++i) deliver(transport(), frame(1000));
    net.runReady();
    // The total runs on over the earlier frame: 10 + 1000 + 1000. With the configuration there, no
    // second key frame is asked for.
    EXPECT_EQ(sentOf<msg::Received>().back().total, 2010U);
    EXPECT_EQ(sentOf<msg::RequestKeyframe>().size(), 1U);

    connectTo("h1");
    deliver(transport(), frame(1000));
    net.runReady();
    // The new connection starts its own count, so this is 1000 and not 3010.
    EXPECT_EQ(sentOf<msg::Received>(), (std::vector<msg::Received>{{1000}}));
}

TEST_F(SessionTest, TheHostsPingsAreEchoedWithoutTheMainQueue) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    connectTo("h1");
    clearSent();
    // This id lacks the top bit that the session's own pings carry, so it is a question from the
    // host to send back and not an answer to measure.
    deliver(transport(), msg::Ping{5});
    net.runReady();  // The main queue does not run.
    EXPECT_EQ(sentOf<msg::Ping>(), (std::vector<msg::Ping>{{5}}));
}

TEST_F(SessionTest, AnOldConnectionsLateMessagesAndVideoAreDropped) {
    pair("h1", "Studio", {"10.0.0.5"});
    pair("h2", "Office", {"10.0.0.6"});
    start();
    connectTo("h1");
    // Kept here because the next connect makes another transport the latest one.
    auto old = dialled.back();
    deliver(*old, config);
    deliver(*old, msg::TakenBack{});
    deliver(*old, msg::WindowList{{{1, "Notes", "org.notes", "Old", 1, 1}}});
    net.runReady();  // Handed to the main queue, not yet applied.
    // The switch comes before the main queue runs, so the three messages are applied when their
    // connection is no longer the current one. The main queue must check that again; a check on
    // the network queue alone would let them through.
    session->connect("h2");
    run();
    EXPECT_FALSE(model().trouble);
    EXPECT_TRUE(model().windows.empty());
    EXPECT_EQ(model().phase, (Phase{Phase::Connecting{"Office"}}));
    // Cleared so that anything found below can only be an answer to the late frame. Video is
    // handled on the network queue, so this covers the other path a late message can take.
    old->sends.clear();
    deliver(*old, frame(10));
    net.runReady();
    EXPECT_TRUE(messagesOf(*old).empty());
}

TEST_F(SessionTest, AHostErrorWhileConnectingAsksForACodeAndWhileStreamingLastsUntilTheNextFrame) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    connectTo("h1");
    // No window list has come yet, so the error ends the attempt: the connection goes, while the
    // target is kept for the pairing page.
    hostSays(msg::Error{"Pairing is closed."});
    EXPECT_EQ(model().phase, (Phase{Phase::Pairing{*model().target}}));
    EXPECT_EQ(model().lastError, "Pairing is closed.");
    EXPECT_FALSE(session->hasConnection());

    connected("h1", {{1, "Notes", "org.notes", "One", 1, 1}});
    session->open(WindowInfo{1, "Notes", "org.notes", "One", 1, 1});
    hostSays(config);
    hostSays(msg::Error{"The window closed."});
    EXPECT_EQ(model().lastError, "The window closed.");
    // A frame arriving after the error is what clears it, without any action by the user.
    hostSays(frame(10));
    EXPECT_FALSE(model().lastError);
}

TEST_F(SessionTest, TakenBackEndsTheVisitWithATroubleAndWithdrawsThePrivacyWish) {
    pair("h1", "Studio", {"10.0.0.5"});
    // Stored before start, as a wish left by an earlier run would be.
    defaults.setBoolean("privacy.h1", true);
    start();
    connected("h1");
    hostSays(msg::TakenBack{});
    EXPECT_EQ(model().phase, (Phase{Phase::Browsing{}}));
    ASSERT_TRUE(model().trouble);
    EXPECT_EQ(model().trouble->title, "Someone at Studio took back control");
    EXPECT_FALSE(defaults.boolean("privacy.h1"));
    EXPECT_FALSE(defaults.contains("resume"));
    // Time for a reconnect to show itself. The count stays at the one dial of the visit, so being
    // taken back is not treated as a lost link.
    advance(10s);
    EXPECT_EQ(dialled.size(), 1U);
}

TEST_F(SessionTest, ReplacedAndSharingOffExplainThemselvesAndAwayStatusIsKept) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    connected("h1");
    AwayStatus status{{"100.64.0.7"}, {}, true};
    hostSays(msg::AwayStatus{status});
    EXPECT_EQ(model().paired.mac(std::string("h1"))->away, status);
    hostSays(msg::Replaced{"Phone"});
    EXPECT_TRUE(model().wasReplaced);
    EXPECT_EQ(model().trouble->title, "Phone is using Studio");
    // Connecting again clears the flag, so it describes the last ending and not the host.
    connected("h1");
    EXPECT_FALSE(model().wasReplaced);
    hostSays(msg::SharingOff{});
    EXPECT_EQ(model().trouble->title, "Sharing is off on Studio");
}

TEST_F(SessionTest, BadRectanglesCursorsAndIconsAreDroppedWhereTheyEnter) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    connected("h1");
    float nan = std::numeric_limits<float>::quiet_NaN();
    // An empty rectangle, one with NaN and one with a negative height: each is ignored, which
    // leaves the default full picture in place.
    for (PictureRect bad : {PictureRect{0, 0, 0, 0}, PictureRect{nan, 0, 1, 1}, PictureRect{0, 0, 1, -1}})
        hostSays(msg::WindowRect{bad});
    EXPECT_EQ(model().windowRect, PictureRect::full());
    // A usable rectangle that reaches too far is cut to the picture instead of dropped: from x =
    // 0.5 only 0.5 of the width is left, so 2 becomes 0.5.
    hostSays(msg::WindowRect{{0.5F, 0, 2, 1}});
    EXPECT_EQ(model().windowRect, (PictureRect{0.5F, 0, 0.5F, 1}));

    // A cursor that can't be drawn puts the arrow back, also after a good one.
    for (const auto& bad :
         {msg::Cursor{Bytes{1, 2, 3}, 16, 16, 0, 0}, msg::Cursor{Bytes(), 1e9F, 16, 0, 0}}) {
        // A good cursor goes first on each round, since otherwise the check for none would pass
        // without the bad one doing anything.
        hostSays(msg::Cursor{test::tinyPng(), 1, 1, 0, 0});
        ASSERT_TRUE(model().cursor);
        hostSays(bad);
        EXPECT_FALSE(model().cursor);
    }
    hostSays(msg::Icon{"org.bad", Bytes(300, 0xFF)});
    EXPECT_FALSE(model().icons.contains("org.bad"));
    hostSays(msg::TextFieldTapped{});
    EXPECT_FALSE(model().isTyping);  // Only while streaming.
}

TEST_F(SessionTest, PingsMeasureTheLinkAndSilenceIsNoticed) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    connected("h1");  // Past the first list, so that the attempt is not given up.
    auto pings = sentOf<msg::Ping>();
    ASSERT_EQ(pings.size(), 1U);
    // The session's ids count up from 1 with the top bit set, which keeps them apart from the
    // host's.
    EXPECT_EQ(pings[0].id, 0x80000001U);

    testing::internal::CaptureStderr();
    // Answers the newest ping. Its id is read before the clock moves, as a long enough wait could
    // send another ping and change which one is the newest.
    auto answer = [this](Duration after) {
        auto id = sentOf<msg::Ping>().back().id;
        net.advance(after);
        deliver(transport(), msg::Ping{id});
        run();
    };
    // Pings go out every 2 s; each answer comes the given time after its ping.
    answer(150ms);
    // 150 + 1850 ms is one whole interval, so the next ping has just gone out when the next answer
    // starts to count. 90 + 1910 ms does the same below.
    advance(1850ms);
    answer(90ms);
    advance(1910ms);
    answer(200ms);
    auto written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(model().trips, (std::vector<std::int64_t>{150, 90, 200}));
    // The figure shown is the lowest of the recorded trips, neither the latest (200) nor the mean.
    EXPECT_EQ(model().milliseconds, 90);
    EXPECT_EQ(model().linkState, LinkState::live);
    EXPECT_NE(written.find("lag: ping 150 ms"), std::string::npos);
    EXPECT_NE(written.find("lag: ping 200 ms"), std::string::npos);
    // Only slow trips are logged: 150 and 200 ms are, 90 ms is not.
    EXPECT_EQ(written.find("lag: ping 90"), std::string::npos);

    // The last answer came 200 ms after its ping, so this stops 5.8 s into the silence, still
    // within the limit. Two more seconds make it 7.8 s, which is past it.
    advance(5800ms);
    EXPECT_EQ(model().linkState, LinkState::live);
    advance(2s);
    EXPECT_EQ(model().linkState, LinkState::silent);
    answer(0ms);
    // The answer came in the same instant as its ping, yet the trip is recorded as 1 ms, not 0.
    EXPECT_EQ(model().trips.back(), 1);
    EXPECT_EQ(model().linkState, LinkState::live);
}

TEST_F(SessionTest, AnswersToForgottenPingsOrAnOldConnectionAreNotRecorded) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    connectTo("h1");
    advance(24s);  // Twelve unanswered pings: the table was emptied before the twelfth.
    deliver(transport(), msg::Ping{0x80000001});
    // The two values join to 0xFFFFFFFF, an id that was never sent.
    deliver(transport(), msg::Ping{0x7FFFFFFF | 0x80000000});
    run();
    EXPECT_FALSE(model().milliseconds);
    auto last = sentOf<msg::Ping>().back().id;
    auto old = dialled.back();
    connectTo("h1");
    // This id belongs to the newest ping of the old connection, so it is refused for the
    // connection it came on and not for its age.
    deliver(*old, msg::Ping{last});
    run();
    EXPECT_FALSE(model().milliseconds);
}

TEST_F(SessionTest, ThePrivacyWishGoesInTheHelloAndIsWithdrawnWithAReason) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    session->setPrivacy(true, "h1");
    EXPECT_TRUE(session->isPrivacyOn("h1"));
    connectTo("h1");
    hostSays(msg::PrivacyState{{false, false}});
    // The stored wish is still what was set above; while connected, the state the host reports is
    // what counts.
    EXPECT_FALSE(session->isPrivacyOn("h1"));  // The host's word while connected.
    hostSays(msg::WindowList{});
    // The second value of the reported state picks the reason: false means the host's settings
    // forbid it, true, as further down, that covering the screen failed.
    EXPECT_EQ(model().privacyProblem, "Privacy mode is turned off in Mirlbeam's settings on Studio.");
    EXPECT_FALSE(defaults.boolean("privacy.h1"));

    clearSent();
    session->setPrivacy(true, "h1");
    // A wish for a host that is not the connected one is stored but not sent, so a single message
    // goes out below.
    session->setPrivacy(true, "other");
    run();
    EXPECT_EQ(sentOf<msg::SetPrivacy>(), (std::vector<msg::SetPrivacy>{{true}}));
    hostSays(msg::PrivacyState{{false, true}});
    EXPECT_EQ(model().privacyProblem, "Studio couldn't cover its screen.");
    EXPECT_FALSE(defaults.boolean("privacy.h1"));
    EXPECT_TRUE(defaults.boolean("privacy.other"));
}

TEST_F(SessionTest, AHostThatNeverReportsPrivacyIsTakenForAnOlderOne) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    connected("h1");
    // No privacy state has come from this host, but that is no problem to report until the user
    // asks for privacy.
    EXPECT_FALSE(model().privacyProblem);
    session->setPrivacy(true, "h1");
    EXPECT_EQ(model().privacyProblem,
              "Studio has an older Mirlbeam that can't cover its screen. Update it there.");
    session->setPrivacy(false, "h1");
    EXPECT_EQ(model().privacyChanges, 3);
}

}  // namespace
}  // namespace mirl::test
