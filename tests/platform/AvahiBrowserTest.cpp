// The browser against a real Avahi daemon on a private system bus inside the test's own network,
// finding what the advertiser publishes, here and on another computer of that network: resolved with
// its TXT record, under a name that is not plain ASCII, gone when withdrawn or when the daemon stops,
// and found when the daemon starts late.

#include <gtest/gtest.h>

#include <mutex>

#include "kit/base/AsioQueue.h"
#include "platform/linux/avahi/AvahiAdvertiser.h"
#include "platform/linux/avahi/AvahiBrowser.h"
#include "tests/platform/Sandbox.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::Sandbox;

/// A daemon that just started probes its names for a few seconds before it answers for them.
constexpr auto foundWithin = 20s;
/// The sandbox's address on its veth pair, where the daemon announces its services.
constexpr const char* sandboxAddress = "192.0.2.1";

const Advertiser::Service host{
    "Büro <b>Mac</b> & \"Co\"", "_mirlbeam._tcp", 47800, {{"id", "a6eecdc628995def"}, {"v", "1"}}};

/// The browser's latest report, as the viewer's network queue receives it. Made before the browser,
/// which posts to its queue until the browser is gone.
class Reports {
  public:
    Reports() = default;
    /// A report the browser posted before it went may still be waiting: the queue ends first.
    ~Reports() { queue_.stop(); }
    Reports(const Reports&) = delete;
    Reports& operator=(const Reports&) = delete;

    void watch(AvahiBrowser& browser) {
        browser.start("_mirlbeam._tcp", queue_, [this](auto found) {
            std::lock_guard lock(mutex_);
            latest_ = std::move(found);
        });
    }

    std::vector<ServiceBrowser::Found> latest() {
        std::lock_guard lock(mutex_);
        return latest_;
    }
    /// The reported service called `name`, once there is one.
    std::optional<ServiceBrowser::Found> find(const std::string& name) {
        std::optional<ServiceBrowser::Found> seen;
        eventually(
            [&] {
                for (const auto& found : latest())
                    if (found.name == name) seen = found;
                return seen.has_value();
            },
            foundWithin);
        return seen;
    }
    bool vanishes(const std::string& name) {
        return eventually(
            [&] {
                for (const auto& found : latest())
                    if (found.name == name) return false;
                return true;
            },
            foundWithin);
    }

  private:
    AsioQueue queue_{"test.browse"};
    std::mutex mutex_;
    std::vector<ServiceBrowser::Found> latest_;
};

TEST(AvahiBrowser, FindsResolvesAndLosesServices) {
    test::inSandbox([](Sandbox& sandbox) {
        ASSERT_TRUE(sandbox.addNetwork());
        ASSERT_TRUE(sandbox.startSystemBus());
        ASSERT_TRUE(sandbox.startAvahi());

        Reports reports;
        AvahiBrowser browser;
        reports.watch(browser);
        AvahiAdvertiser advertiser;
        advertiser.publish(host);
        auto other = Advertiser::Service{"Plain", "_mirlbeam._tcp", 47801, {}};
        AvahiAdvertiser plain;
        plain.publish(other);
        AvahiAdvertiser unrelated;
        unrelated.publish({"Printer", "_ipp._tcp", 631, {}});

        auto found = reports.find(host.name);
        ASSERT_TRUE(found) << "the advertised service was not found";
        EXPECT_EQ(found->host, sandboxAddress);
        EXPECT_EQ(found->port, 47800);
        ASSERT_TRUE(found->txt);
        EXPECT_EQ(*found->txt, host.txt);
        EXPECT_NE(found->id.find("_mirlbeam._tcp"), std::string::npos) << found->id;

        auto bare = reports.find("Plain");
        ASSERT_TRUE(bare) << "a service without TXT entries was not found";
        EXPECT_EQ(bare->port, 47801);
        EXPECT_NE(bare->id, found->id);
        EXPECT_TRUE(!bare->txt || bare->txt->empty());
        for (const auto& each : reports.latest())
            EXPECT_NE(each.name, "Printer") << "another type was listed";

        auto changed = host;
        changed.txt["id"] = "00112233445566ff";
        advertiser.publish(changed);
        EXPECT_TRUE(eventually(
            [&] {
                auto now = reports.find(host.name);
                return now && now->txt && now->txt->at("id") == "00112233445566ff";
            },
            foundWithin))
            << "a changed TXT record was not reported";

        advertiser.withdraw();
        EXPECT_TRUE(reports.vanishes(host.name)) << "a withdrawn service stayed";
        EXPECT_TRUE(reports.find("Plain")) << "another service went with it";
    });
}

TEST(AvahiBrowser, ResolvesAServiceOfAnotherComputerToItsAddress) {
    test::inSandbox([](Sandbox& sandbox) {
        test::Neighbour neighbour([] {
            auto advertiser = std::make_shared<AvahiAdvertiser>();
            advertiser->publish(host);
            return advertiser;
        });
        ASSERT_TRUE(neighbour.isUp());
        ASSERT_TRUE(sandbox.startSystemBus());
        ASSERT_TRUE(sandbox.startAvahi());

        Reports reports;
        AvahiBrowser browser;
        reports.watch(browser);
        auto found = reports.find(host.name);
        ASSERT_TRUE(found) << "the neighbour's service was not found";
        EXPECT_EQ(found->host, "192.0.2.2");
        EXPECT_EQ(found->port, 47800);
        EXPECT_EQ(found->txt, std::optional(host.txt));
    });
}

TEST(AvahiBrowser, FindsServicesOnceTheDaemonStartsAndLosesThemWhenItStops) {
    test::inSandbox([](Sandbox& sandbox) {
        ASSERT_TRUE(sandbox.addNetwork());
        ASSERT_TRUE(sandbox.startSystemBus());
        Reports reports;
        AvahiBrowser browser;
        reports.watch(browser);
        AvahiAdvertiser advertiser;
        advertiser.publish(host);

        ASSERT_TRUE(sandbox.startAvahi());
        EXPECT_TRUE(reports.find(host.name)) << "nothing found once the daemon ran";

        sandbox.stopAvahi();
        EXPECT_TRUE(reports.vanishes(host.name)) << "a service stayed after its daemon stopped";
        ASSERT_TRUE(sandbox.startAvahi());
        EXPECT_TRUE(reports.find(host.name)) << "nothing found after the daemon restarted";
    });
}

TEST(AvahiBrowser, FindsServicesOnceASystemBusAppears) {
    test::inSandbox([](Sandbox& sandbox) {
        ASSERT_TRUE(sandbox.addNetwork());
        Reports reports;
        AvahiBrowser browser;
        reports.watch(browser);
        ASSERT_TRUE(sandbox.startSystemBus());
        ASSERT_TRUE(sandbox.startAvahi());
        AvahiAdvertiser advertiser;
        advertiser.publish(host);
        EXPECT_TRUE(reports.find(host.name)) << "nothing found once a bus appeared";
    });
}

}  // namespace
}  // namespace mirl::platform
