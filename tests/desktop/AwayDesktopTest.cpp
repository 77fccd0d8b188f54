// Whether this computer can be used from away, as the real program tells its device: the tunnel's
// interface coming up in the desktop's own network, with an address in the tunnel's range, and the
// screen's lock; and the unlock after a take-back, which says once what the take-back did.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/Person.h"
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

/// The next status the device hears, and whether it names the lock.
std::optional<bool> nextSaysLocked(ScriptedDevice& device) {
    auto status = device.waitFor<msg::AwayStatus>();
    if (!status) return std::nullopt;
    return has(problemIDs(status->status), "locked");
}

bool alertShown(TestDesktop& desktop) {
    auto windows = desktop.windows();
    return std::ranges::any_of(
        windows, [](const ClientWindow& window) { return window.title == "Mirlbeam" && window.viewable; });
}

TEST(Away, FollowsTheLockAndTheUnlockAfterATakeBackSaysSoOnce) {
    TestDesktop desktop({.withLogin = true});
    auto secret = pairEarlier(desktop);
    auto device = startWithDevice(desktop, secret);
    ASSERT_EQ(nextSaysLocked(*device), false);
    desktop.setLocked(true);
    EXPECT_EQ(nextSaysLocked(*device), true);
    desktop.setLocked(false);
    EXPECT_EQ(nextSaysLocked(*device), false);
    EXPECT_FALSE(alertShown(desktop)) << "an unlock without a take-back said something";

    // The person takes the computer back from under the curtain; the screen locks, then unlocks.
    device->send(msg::SetPrivacy{true});
    ASSERT_TRUE(device->waitFor<msg::PrivacyState>());
    Person person(desktop);
    person.key("ctrl+super+q");
    ASSERT_TRUE(device->waitFor<msg::TakenBack>());
    EXPECT_EQ(desktop.lockRequests(), 1);
    desktop.setLocked(true);
    EXPECT_FALSE(eventually([&] { return alertShown(desktop); }, 1s)) << "the alert came before the unlock";
    desktop.setLocked(false);
    auto alert = desktop.waitForWindow("Mirlbeam", 10s);
    ASSERT_TRUE(alert) << "no alert after the unlock";
    desktop.screenshot(TestDesktop::screenshotFolder() / "take-back-alert.png");

    // Its second button turns sharing on again: the device that was let go comes back.
    person.key("Tab");
    person.key("space");
    EXPECT_TRUE(eventually([&] { return !alertShown(desktop); }));
    EXPECT_TRUE(admittedDevice(secret)) << "sharing stayed off";

    // Once: the next lock and unlock say nothing more.
    desktop.setLocked(true);
    desktop.setLocked(false);
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(alertShown(desktop)) << "the alert came a second time";
}

}  // namespace
}  // namespace mirl::desktop
