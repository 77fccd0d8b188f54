// The network path in a network namespace of the test's own, whose one interface pair the test adds,
// addresses, takes down and brings back, as the kernel's notices tell the watch.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "kit/base/AsioQueue.h"
#include "platform/linux/netlink/NetlinkNetworkPath.h"
#include "tests/platform/Sandbox.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;
using test::eventually;

/// Notices arrive within milliseconds; this only bounds a failing test.
constexpr auto noticedWithin = 10s;

bool ip(const std::string& arguments) {
    std::vector<std::string> command{"ip"};
    std::stringstream words(arguments);
    for (std::string word; words >> word;) command.push_back(word);
    return test::output(command).has_value();
}

/// What the watch reported, in order, as its queue received it. Made before the watch, which posts to
/// its queue until the watch is gone.
class Reports {
  public:
    void watch(NetlinkNetworkPath& path) {
        path.start(queue_, [this](bool usable) {
            std::lock_guard lock(mutex_);
            seen_.push_back(usable);
        });
    }
    std::vector<bool> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    /// Whether the latest report becomes `usable`.
    bool becomes(bool usable) {
        return eventually(
            [&] {
                auto now = seen();
                return !now.empty() && now.back() == usable;
            },
            noticedWithin);
    }

  private:
    std::mutex mutex_;
    std::vector<bool> seen_;
    // Last, so that it stops before what its reports touch goes.
    AsioQueue queue_{"test.path"};
};

TEST(NetlinkNetworkPath, FollowsAnInterfaceWithAnAddressAsItComesGoesAndReturns) {
    test::inSandbox([](test::Sandbox&) {
        ASSERT_TRUE(ip("link set lo up"));
        Reports reports;
        NetlinkNetworkPath path;
        reports.watch(path);
        EXPECT_TRUE(reports.becomes(false)) << "loopback alone counted as a network";

        // A link-local address is no way out either, nor an address on an interface without a carrier.
        ASSERT_TRUE(ip("link add mirl0 type veth peer name mirl1"));
        ASSERT_TRUE(ip("address add 169.254.7.1/16 dev mirl0"));
        ASSERT_TRUE(ip("link set mirl0 up"));
        ASSERT_TRUE(ip("link set mirl1 up"));
        ASSERT_TRUE(ip("address add 192.0.2.1/24 dev mirl1"));
        ASSERT_TRUE(ip("link set mirl1 down"));
        EXPECT_FALSE(NetlinkNetworkPath::isUsable());

        ASSERT_TRUE(ip("link set mirl1 up"));
        EXPECT_TRUE(reports.becomes(true)) << "an interface with an address did not count";
        ASSERT_TRUE(ip("link set mirl1 down"));
        EXPECT_TRUE(reports.becomes(false)) << "an interface that went down still counted";
        ASSERT_TRUE(ip("link set mirl1 up"));
        EXPECT_TRUE(reports.becomes(true)) << "the interface that came back did not count";
        ASSERT_TRUE(ip("address del 192.0.2.1/24 dev mirl1"));
        EXPECT_TRUE(reports.becomes(false)) << "a removed address still counted";

        auto seen = reports.seen();
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_NE(seen[i], seen[i - 1]) << "a report changed nothing";
    });
}

TEST(NetlinkNetworkPath, ReportsEachChangeOfTheAddressesEvenWhileTheAnswerStaysTheSame) {
    test::inSandbox([](test::Sandbox&) {
        ASSERT_TRUE(ip("link set lo up"));
        ASSERT_TRUE(ip("link add mirl0 type veth peer name mirl1"));
        ASSERT_TRUE(ip("address add 192.0.2.1/24 dev mirl1"));
        ASSERT_TRUE(ip("link set mirl0 up"));
        ASSERT_TRUE(ip("link set mirl1 up"));
        Reports reports;
        NetlinkNetworkPath path;
        reports.watch(path);
        ASSERT_TRUE(reports.becomes(true));

        // A renewed lifetime leaves the addresses as they were, and its notice reports nothing. The
        // watch has seen that notice once the next one, which takes the network away, is reported.
        auto before = std::ptrdiff_t(reports.seen().size());
        ASSERT_TRUE(ip("address change 192.0.2.1/24 dev mirl1 valid_lft 600 preferred_lft 600"));
        ASSERT_TRUE(ip("link set mirl1 down"));
        ASSERT_TRUE(reports.becomes(false));
        auto seen = reports.seen();
        EXPECT_EQ(std::count(seen.begin() + before, seen.end(), true), 0)
            << "a notice that changed nothing was reported";
        ASSERT_TRUE(ip("link set mirl1 up"));
        ASSERT_TRUE(reports.becomes(true));

        // A tunnel coming up beside the network changes nothing about whether it is usable, nor does a
        // move to another address; both are reported all the same.
        before = std::ptrdiff_t(reports.seen().size());
        ASSERT_TRUE(ip("link add tailscale0 type veth peer name mirl2"));
        ASSERT_TRUE(ip("address add 100.101.102.103/32 dev tailscale0"));
        ASSERT_TRUE(ip("link set mirl2 up"));
        ASSERT_TRUE(ip("link set tailscale0 up"));
        EXPECT_TRUE(eventually([&] { return std::ptrdiff_t(reports.seen().size()) > before; }, noticedWithin))
            << "a new interface and address went unreported";
        auto afterTunnel = std::ptrdiff_t(reports.seen().size());
        ASSERT_TRUE(ip("address add 192.0.2.9/24 dev mirl1"));
        ASSERT_TRUE(ip("address del 192.0.2.1/24 dev mirl1"));
        EXPECT_TRUE(
            eventually([&] { return std::ptrdiff_t(reports.seen().size()) > afterTunnel; }, noticedWithin))
            << "a move to another address went unreported";
        seen = reports.seen();
        EXPECT_TRUE(std::all_of(seen.begin() + before, seen.end(), [](bool usable) { return usable; }));
    });
}

}  // namespace
}  // namespace mirl::platform
