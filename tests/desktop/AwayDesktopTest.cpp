// Whether this computer can be used from away, as the real program tells its device: the tunnel's
// interface coming up in the desktop's own network, with an address in the tunnel's range.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/ScriptedDevice.h"
#include "tests/desktop/TestDesktop.h"

namespace mirl::desktop {
namespace {

std::vector<std::string> problemIDs(const AwayStatus& status) {
    std::vector<std::string> ids;
    for (const auto& problem : status.problems) ids.push_back(problem.id.str());
    return ids;
}

bool has(const std::vector<std::string>& ids, const std::string& id) {
    return std::ranges::find(ids, id) != ids.end();
}

TEST(Away, TellsTheDeviceWhenTheTunnelComesUp) {
    TestDesktop desktop;
    auto secret = pairEarlier(desktop);
    auto device = startWithDevice(desktop, secret);
    auto before = device->waitFor<msg::AwayStatus>();
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->status.addresses.empty());
    auto ids = problemIDs(before->status);
    EXPECT_TRUE(has(ids, "tailscale"));
    EXPECT_TRUE(has(ids, "login")) << "the test's home has no login entry";
    EXPECT_FALSE(has(ids, "locked")) << "no login manager: nothing locks this desktop";
    EXPECT_EQ(before->status.hasTailscaleApp, false);

    for (const Argv& step :
         {Argv{"ip", "link", "add", "tailscale0", "type", "veth", "peer", "name", "mirl9"},
          Argv{"ip", "address", "add", "100.100.7.9/32", "dev", "tailscale0"},
          Argv{"ip", "link", "set", "mirl9", "up"}, Argv{"ip", "link", "set", "tailscale0", "up"}})
        ASSERT_TRUE(desktop.run(step).succeeded()) << step[1] << " " << step[2];
    auto after = device->waitFor<msg::AwayStatus>();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status.addresses, std::vector<Text>{"100.100.7.9"});
    EXPECT_FALSE(has(problemIDs(after->status), "tailscale"));
}

}  // namespace
}  // namespace mirl::desktop
