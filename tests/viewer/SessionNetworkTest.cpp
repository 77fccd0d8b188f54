// The session on the real network watch, in a network namespace of the test's own: Wi-Fi stays up
// while the tunnel's interface comes up beside it, as the kernel tells the watch.

#include <gtest/gtest.h>

#include <sstream>

#include "kit/link/Tailscale.h"
#include "platform/linux/netlink/NetlinkNetworkPath.h"
#include "tests/platform/Sandbox.h"
#include "tests/viewer/RealLink.h"
#include "tests/viewer/SessionFixture.h"

namespace mirl::test {
namespace {

bool ip(const std::string& arguments) {
    std::vector<std::string> command{"ip"};
    std::stringstream words(arguments);
    for (std::string word; words >> word;) command.push_back(word);
    return output(command).has_value();
}

TEST(SessionNetwork, TheTunnelComingUpBesideWiFiClearsItsTroubleAndReconnects) {
    inSandbox([](Sandbox& sandbox) {
        ASSERT_TRUE(sandbox.addNetwork()) << "the stand-in for Wi-Fi";
        TempFolder temp;
        PairingSecret secret = PairingSecret::random();
        // The sandbox's network is its own, and so is the host's port there.
        LoopbackHost host(secret, MirlNetwork::port);
        const std::string tunnelAddress = "100.101.102.103";
        {
            auto macs = PairedMacs::load(temp / "support");
            ASSERT_TRUE(macs.update({"real-host", "Studio", secret, {tunnelAddress}, {}, {}}));
        }
        SessionOnThreads viewer(temp.path());
        // After the session's queues, which its reports go to: it stops first.
        platform::NetlinkNetworkPath path;
        viewer.defaults.setString("resume", R"({"id":"real-host"})");
        viewer.start(path, [] { return Tailscale::addresses(); });

        // The host is known only by its tunnel address, and this computer has none yet.
        EXPECT_TRUE(viewer.waitFor([](const Session::Model& m) {
            return m.trouble && m.trouble->title == "Tailscale is off on this Mac";
        }));
        viewer.onMain([](Session& session) { EXPECT_TRUE(session.model().isOnline); });

        ASSERT_TRUE(ip("link add tailscale0 type veth peer name tailscale-peer"));
        ASSERT_TRUE(ip("address add " + tunnelAddress + "/32 dev tailscale0"));
        ASSERT_TRUE(ip("link set tailscale-peer up"));
        ASSERT_TRUE(ip("link set tailscale0 up"));
        EXPECT_TRUE(viewer.waitFor([](const Session::Model& m) { return m.hasTailscale && !m.trouble; }))
            << "the tunnel went unnoticed while the network stayed usable";
        EXPECT_TRUE(viewer.waitFor([](const Session::Model& m) {
            return m.phase.is<Phase::ChoosingWindow>();
        })) << "nothing reconnected through the tunnel";
        viewer.onMain([](Session& session) {
            EXPECT_TRUE(session.model().isOnline);
            EXPECT_EQ(session.model().hostName, "Real Host");
        });
    });
}

}  // namespace
}  // namespace mirl::test
