// The curtain as the server asks for it and reports it, the curtain step of admission, and the
// take-back, with a scripted curtain on a manual main queue.

#include <gtest/gtest.h>

#include "tests/host/ServerFixture.h"

namespace mirl {
namespace {

// Puts one admitted phone in place before a test begins, so tests start from a known device with
// the curtain down. Wishes travel as messages from the device. The server's requests to the
// curtain show up in raisedFor and curtainLowers, and what the device was told is read back from
// its received messages. Where a test leaves run() out between two steps, the curtain has not
// answered yet, and that gap is what the test is about.
class HostServerPrivacyTest : public HostServerTest {
  protected:
    void SetUp() override {
        HostServerTest::SetUp();
        start();
        run();
        phone = pair(secret, "Phone", "phone-1");
        run();
    }
    // Uses the paired identifier and secret, so the server sees the known phone coming back on a
    // new link. The wish has three values: up, down, or none at all.
    Device helloWanting(std::optional<bool> privacy) {
        Device device = connect();
        say(device, msg::Hello{{"Phone", 2, "phone-1", secret.proof(), privacy}});
        run();
        return device;
    }
    // With no state received the result is nullopt, which equals no PrivacyState, so a comparison
    // fails instead of reading an empty vector.
    std::optional<PrivacyState> lastState(const Device& device) {
        auto states = device.receivedOf<msg::PrivacyState>();
        if (states.empty()) return std::nullopt;
        return states.back().state;
    }

    PairingSecret secret = PairingSecret::random();
    Device phone;
};

TEST_F(HostServerPrivacyTest, TheDeviceRaisesAndLowersTheCurtainAndIsToldTheTruth) {
    say(phone, msg::SetPrivacy{true});
    run();
    EXPECT_EQ(raisedFor, std::vector<std::string>{"Phone"});
    // The first flag says whether the curtain is up, the second whether this desktop can be
    // covered at all.
    EXPECT_EQ(lastState(phone), (PrivacyState{true, true}));

    say(phone, msg::SetPrivacy{false});
    run();
    EXPECT_EQ(curtainLowers, 1);
    EXPECT_EQ(lastState(phone), (PrivacyState{false, true}));

    curtainRaises = false;  // refused, or nothing to cover
    say(phone, msg::SetPrivacy{true});
    run();
    EXPECT_EQ(lastState(phone), (PrivacyState{false, true}));
}

TEST_F(HostServerPrivacyTest, ABurstOfWishesAsksTheCurtainTwiceAndEndsAtTheNewest) {
    // A hundred wishes before the main thread answers the first: that one, then the newest alone.
    for (int i = 0; i < 100; ++i) say(phone, msg::SetPrivacy{i % 2 == 0});
    run();
    // Wish 0 is even and raises, wish 99 is odd and lowers, so the two requests are one of each.
    EXPECT_EQ(raisedFor.size() + std::size_t(curtainLowers), 2u);
    EXPECT_EQ(lastState(phone), (PrivacyState{false, true}));
}

TEST_F(HostServerPrivacyTest, AHelloThatWantsTheCurtainIsAdmittedOnceItIsUpAndOneThatDoesNotLowersIt) {
    Device covered = helloWanting(true);
    EXPECT_EQ(raisedFor.size(), 1u);
    EXPECT_EQ(statuses.back(), "Connected to Phone");
    EXPECT_EQ(lastState(covered), (PrivacyState{true, true}));

    Device plain = helloWanting(false);
    EXPECT_EQ(curtainLowers, 1) << "the device that raised it came back without wanting it";
    EXPECT_EQ(lastState(plain), (PrivacyState{false, true}));
    Device silent = helloWanting(std::nullopt);
    EXPECT_EQ(curtainLowers, 1) << "no wish leaves the curtain alone";
}

TEST_F(HostServerPrivacyTest, ADeviceForgottenOrLeftWhileTheCurtainRoseIsNotAdmittedAndItsCurtainComesDown) {
    for (bool forget : {true, false}) {
        SCOPED_TRACE(forget ? "forgotten" : "left");
        // Both counts grow across the two passes, so each pass compares against its own start.
        auto lowersBefore = curtainLowers;
        auto statusesBefore = statuses.size();
        Device device = connect();
        say(device, msg::Hello{{"Phone", 2, "phone-1", secret.proof(), true}});
        if (forget) {
            server->forget("phone-1");
        } else {
            device.transport->report(Transport::State::cancelled);
        }
        // The server takes in the forgetting or the closed link while the curtain's answer is
        // still outstanding; run() then delivers that answer.
        queue.runReady();
        run();
        EXPECT_EQ(curtainLowers, lowersBefore + 1);
        for (auto i = statusesBefore; i < statuses.size(); ++i) EXPECT_NE(statuses[i], "Connected to Phone");
        EXPECT_TRUE(device.receivedOf<msg::PrivacyState>().empty());
        if (forget) {
            EXPECT_TRUE(device.cancelled());
            // Forgetting removed the pairing, and the second pass needs it again for its hello.
            phone = pair(secret, "Phone", "phone-1");
            run();
        }
    }
}

TEST_F(HostServerPrivacyTest, AfterATakeBackTheDeviceIsToldAndNothingItSaysIsActedOn) {
    // Terminals are allowed here so that a missing TerminalShown can only come from the take-back,
    // not from the setting.
    defaults.setBoolean(TerminalService::settingKey, true);
    say(phone, msg::SetPrivacy{true});
    run();
    EXPECT_EQ(server->takeBack(), "Phone");
    run();
    EXPECT_EQ(phone.receivedOf<msg::TakenBack>().size(), 1u);

    say(phone, msg::SetPrivacy{true});
    say(phone, msg::ShowTerminal{0, 0, 80, 24});
    run();
    EXPECT_EQ(raisedFor.size(), 1u) << "the curtain was raised again";
    EXPECT_TRUE(phone.receivedOf<msg::TerminalShown>().empty()) << "a shell was opened";
}

TEST_F(HostServerPrivacyTest, AWishOnItsWayAsThePersonTakesBackIsVoid) {
    say(phone, msg::SetPrivacy{true});
    say(phone, msg::SetPrivacy{false});
    // The curtain has the first wish; the second waits for its answer.
    queue.runReady();
    // Counted after the first wish went out, so a lowering caused by the waiting second wish would
    // show.
    int lowers = curtainLowers;
    EXPECT_EQ(server->takeBack(), "Phone");
    run();
    EXPECT_EQ(curtainLowers, lowers) << "a device's wish lowered the curtain during a take-back";
}

// Built on the plain fixture because the capturer has to refuse before the server starts, and the
// privacy fixture starts it in SetUp.
TEST_F(HostServerTest, ADesktopThatCantBeCoveredRefusesPrivacyAndSaysSo) {
    capturer.allowed = false;  // as under XWayland
    start();
    run();
    auto secret = PairingSecret::random();
    Device phone = pair(secret, "Phone", "phone-1");
    run();
    say(phone, msg::SetPrivacy{true});
    run();
    EXPECT_TRUE(raisedFor.empty());
    auto states = phone.receivedOf<msg::PrivacyState>();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().state, (PrivacyState{false, false}));

    // A hello that wants it is admitted uncovered.
    Device covered = connect();
    say(covered, msg::Hello{{"Phone", 2, "phone-1", secret.proof(), true}});
    run();
    EXPECT_TRUE(raisedFor.empty());
    EXPECT_EQ(statuses.back(), "Connected to Phone");
}

}  // namespace
}  // namespace mirl
