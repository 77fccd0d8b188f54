// Reaching a host at a typed address, and forgetting a paired host.

#include "tests/viewer/SessionFixture.h"

namespace mirl::test {
namespace {

// Checks which host and which secret a typed address leads to, and what forgetting a host removes.
// A typed address is trimmed and put in lower case, then looked up among the stored addresses; a
// match is dialled with that host's secret, and an unknown one opens the pairing page. With a
// single paired host its secret serves for an unknown address too. The forgetting tests fill the
// defaults before start and then compare the model with what is left on disk.
TEST_F(SessionTest, ATypedAddressReachesTheHostThatStoredItOrElseAsksForACode) {
    // Two hosts are needed here: with one, the unknown address below would use its secret and
    // never reach the pairing page.
    auto studio = pair("h1", "Studio", {"10.0.0.5"}, 1);
    auto office = pair("h2", "Office", {"office.lan:9000"}, 2);
    start();
    struct Case {
        const char* typed;
        const PairedMac* host;  ///< Whose secret is used; nothing for the pairing page.
        const char* name;
        HostPort dialled;
    };
    // The first address has no port and gets 47800. The second matches its stored form only after
    // lower-casing and keeps its port 9000. The third is stored for neither host.
    const Case cases[] = {
        {" \t10.0.0.5  ", &studio, "10.0.0.5", {"10.0.0.5", 47800}},
        {"OFFICE.LAN:9000", &office, "office.lan:9000", {"office.lan", 9000}},
        {"Far.Example", nullptr, "far.example", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // An old error is planted so that the check below sees it cleared on each route.
        session->setLastError(Text("old"));
        auto dials = dialled.size();
        session->connectToAddress(c.typed);
        run();
        EXPECT_FALSE(model().lastError);
        const Target expected{Text(c.name), Endpoint::fromAddress(c.name),
                              c.host ? std::optional(c.host->id) : std::nullopt, c.name, false};
        // An unknown address must not be dialled before there is a code, as no secret could be
        // chosen for it.
        if (!c.host) {
            EXPECT_EQ(dialled.size(), dials);
            EXPECT_EQ(model().phase, (Phase{Phase::Pairing{expected}}));
            continue;
        }
        ASSERT_EQ(dialled.size(), dials + 1);
        EXPECT_EQ(dialledTo.back(), c.dialled);
        // The key's id shows whose secret was used, which the dialled address alone would not.
        EXPECT_EQ(keys.back(), c.host->secret.id());
        EXPECT_EQ(model().target, expected);
        EXPECT_EQ(model().phase, (Phase{Phase::Connecting{Text(c.name)}}));
    }
}

TEST_F(SessionTest, WithOnlyOneHostPairedAnyTypedAddressUsesItsSecret) {
    auto studio = pair("h1", "Studio", {"10.0.0.5"});
    start();
    session->connectToAddress("10.9.9.9");
    run();
    ASSERT_EQ(dialled.size(), 1U);
    EXPECT_EQ(keys.back(), studio.secret.id());
    EXPECT_EQ(model().target->hostID, "h1");
    // Only the secret and the id come from the paired host; the name shown stays what was typed.
    EXPECT_EQ(model().target->name, "10.9.9.9");
}

TEST_F(SessionTest, ATypedAddressOfOnlySpacesDoesNothingAndAnotherEndsTheVisitFirst) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    connected("h1");
    session->setLastError(Text("kept"));
    // Trimming leaves nothing, so the call must return before it changes anything, the visit and
    // the old error included.
    session->connectToAddress(" \t ");
    EXPECT_EQ(model().phase, (Phase{Phase::ChoosingWindow{}}));
    EXPECT_EQ(model().lastError, Text("kept"));

    // Taken before the next dial, after which transport() gives the new link.
    auto& first = transport();
    session->connectToAddress("10.0.0.5");
    run();
    EXPECT_EQ(first.cancels, 1);
    EXPECT_EQ(dialled.size(), 2U);
    EXPECT_EQ(model().phase, (Phase{Phase::Connecting{"10.0.0.5"}}));
}

// Stores tabs, apps, a privacy wish and a resume wish for the current host, so that a test can
// tell which of them forgetting removes. All of it is written before start(), which is when the
// session reads it.
class ForgetTest : public SessionTest {
  protected:
    void SetUp() override {
        pair("h1", "Studio", {"10.0.0.5"}, 1);  // The current host: the first of equals.
        pair("h2", "Office", {"10.0.0.6"}, 2);
        defaults.setString("tabs.h1", R"([{"appName":"A","bundleID":"a","title":"T","isActive":true}])");
        defaults.setString("apps.h1", R"([{"bundleID":"a","name":"A"}])");
        defaults.setBoolean("privacy.h1", true);
        defaults.setString("resume", R"({"id":"h1"})");
        start();
        ASSERT_EQ(model().hostID, "h1");
        ASSERT_EQ(model().tabs.size(), 1U);
    }
    // Returns a copy, so the record given to forget() outlives its removal from the model.
    PairedMac stored(const std::string& id) const { return *model().paired.mac(id); }
    std::vector<std::string> storedIDs() const {
        std::vector<std::string> out;
        // Loaded anew from the folder, so this sees what was saved and not the session's own list.
        auto onDisk = PairedMacs::load(temp / "support");
        for (const auto& m : onDisk.all()) out.push_back(m.id);
        return out;
    }
    void expectForgotten() const {
        // The remaining host h2 is not selected in place of the forgotten one.
        EXPECT_FALSE(model().hostID);
        EXPECT_TRUE(model().tabs.empty());
        EXPECT_FALSE(model().activeTabID);
        EXPECT_TRUE(model().knownApps.empty());
        EXPECT_EQ(storedIDs(), std::vector<std::string>{"h2"});
        EXPECT_FALSE(defaults.contains("tabs.h1"));
        EXPECT_FALSE(defaults.contains("apps.h1"));
    }
};

TEST_F(ForgetTest, TheConnectedHostIsLeftThenDroppedWithItsTabsAndApps) {
    connected("h1");
    auto& link = transport();
    // Drops what connecting announced, so that a paired change found below comes from forgetting.
    changes.clear();
    session->forget(stored("h1"));
    run();
    EXPECT_EQ(link.cancels, 1);
    EXPECT_EQ(model().phase, (Phase{Phase::Browsing{}}));
    EXPECT_FALSE(defaults.contains("resume"));
    EXPECT_TRUE(announced(P::paired));
    expectForgotten();
}

TEST_F(ForgetTest, TheCurrentHostWithoutAConnectionLosesItsTabsWithoutADisconnect) {
    session->forget(stored("h1"));
    EXPECT_TRUE(defaults.contains("resume")) << "no connection, so the resume wish is not touched";
    EXPECT_TRUE(defaults.boolean("privacy.h1")) << "the privacy wish stays";
    expectForgotten();
}

TEST_F(ForgetTest, AnotherHostLeavesTheCurrentOneAloneAndATroubleOnlyGoesWithItsHost) {
    session->connect("h2");
    run();
    // Nothing answers the dial to h2, so the attempt is given up and leaves a trouble that carries
    // that host's id.
    advance(Session::giveUpAway);
    ASSERT_TRUE(model().trouble);
    ASSERT_EQ(model().trouble->macID, "h2");
    session->forget(stored("h1"));
    EXPECT_TRUE(model().trouble) << "a trouble about another host stays";

    session->forget(stored("h2"));
    EXPECT_FALSE(model().trouble);
    EXPECT_FALSE(model().paired.mac(std::string("h2")));
}

}  // namespace
}  // namespace mirl::test
