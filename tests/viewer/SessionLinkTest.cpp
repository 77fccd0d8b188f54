// The session over the real link: its own queues on threads of their own, TLS over loopback to a
// small host of the test's making that answers as a host does.

#include <gtest/gtest.h>

#include "tests/viewer/RealLink.h"
#include "tests/viewer/SessionFixture.h"

namespace mirl::test {
namespace {

// Plays one whole visit over real sockets. A host is stored as paired in a temporary folder, the
// viewer connects to it by its id, opens a window and leaves, and the test checks what each end
// saw. Session calls go through onMain, and results are awaited with waitFor, because both ends
// work on threads of their own.
template <class Case>
std::vector<Case> all(const std::vector<Message>& messages) {
    std::vector<Case> out;
    for (const auto& m : messages)
        if (const auto* c = m.as<Case>()) out.push_back(*c);
    return out;
}

TEST(SessionLink, ConnectsOverTlsTakesTheHostsListsAcknowledgesItsVideoAndMeasuresPings) {
    TempFolder temp;
    PairingSecret secret = PairingSecret::random();
    LoopbackHost host(secret);
    {
        // The block ends this store before the viewer loads its own from the same folder.
        auto macs = PairedMacs::load(temp / "support");
        ASSERT_TRUE(
            macs.update({"real-host", "Host", secret, {"127.0.0.1:" + std::to_string(host.port())}, {}, {}}));
    }
    SessionOnThreads viewer(temp.path());
    FakeNetworkPath path;
    viewer.start(path, [] { return std::vector<std::string>(); });
    viewer.onMain([](Session& session) { session.connect("real-host"); });

    EXPECT_TRUE(viewer.waitFor([](const Session::Model& m) { return m.phase.is<Phase::ChoosingWindow>(); }));
    EXPECT_TRUE(host.waitFor([](const std::vector<Message>& got, bool) {
        auto acks = all<msg::Received>(got);
        // The totals are running sums, so the last one must reach 1500 however many
        // acknowledgements it was spread over.
        return !acks.empty() && acks.back().total == 1500 && !all<msg::Ping>(got).empty();
    }));
    EXPECT_TRUE(viewer.waitFor([](const Session::Model& m) { return m.milliseconds.has_value(); }));
    viewer.onMain([&](Session& session) {
        EXPECT_EQ(session.model().hostName, "Real Host");
        EXPECT_EQ(session.model().windows.size(), 1U);
        // The record was stored as "Host", so this shows that the name the host reports replaces
        // the stored one.
        EXPECT_EQ(session.model().paired.mac(std::string("real-host"))->name, "Real Host");
        EXPECT_EQ(viewer.defaults.string("resume").value_or(""),
                  R"({"address":"127.0.0.1:)" + std::to_string(host.port()) + R"(","id":"real-host"})");
        session.open(WindowInfo{7, "Notes", "org.notes", "Plan", 640, 480});
    });
    EXPECT_TRUE(host.waitFor([](const std::vector<Message>& got, bool) {
        // The id of the WindowInfo passed to open is what the host gets.
        return all<msg::SelectWindow>(got) == std::vector<msg::SelectWindow>{{7}};
    }));
    viewer.onMain([](Session& session) { session.disconnect(); });
    EXPECT_TRUE(host.waitFor([](const std::vector<Message>&, bool closed) { return closed; }));
}

}  // namespace
}  // namespace mirl::test
