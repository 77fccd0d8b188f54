// The colour scheme from a scripted desktop portal on a private bus: its value read at start in the
// new form and in the older doubly wrapped one, its change signal followed, other settings ignored,
// and a portal that comes later found.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/linux/dbus/PortalColorScheme.h"
#include "tests/platform/FakeBusService.h"
#include "tests/platform/Sandbox.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;
using Preference = ColorScheme::Preference;
using test::eventually;
using test::Sandbox;

constexpr auto quickEnough = 3s;
/// Longer than the watcher's wait before it looks for a missing portal again.
constexpr auto afterALookAgain = 8s;
constexpr const char* settings = "org.freedesktop.portal.Settings";

/// The settings of a desktop portal, with one scheme value that the test changes.
class FakePortal {
  public:
    explicit FakePortal(std::uint32_t scheme, bool wrapsTwice = false)
        : scheme_(scheme),
          wrapsTwice_(wrapsTwice),
          service_("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                   [this](auto* call) { return answer(call); }) {}

    bool isReady() const { return service_.isReady(); }
    /// The setting `key` of `space` changes to `value`, and the portal says so.
    void change(const char* space, const char* key, std::uint32_t value) {
        service_.post([this, space, key, value](sd_bus* bus) {
            if (std::string_view(key) == "color-scheme") scheme_ = value;
            sd_bus_emit_signal(bus, "/org/freedesktop/portal/desktop", settings, "SettingChanged", "ssv",
                               space, key, "u", value);
        });
    }

  private:
    int answer(sd_bus_message* call) {
        if (!sd_bus_message_is_method_call(call, settings, "Read")) return 0;
        const char *space = nullptr, *key = nullptr;
        sd_bus_message_read(call, "ss", &space, &key);
        if (std::string_view(space) != "org.freedesktop.appearance" ||
            std::string_view(key) != "color-scheme")
            return sd_bus_reply_method_errorf(call, "org.freedesktop.portal.Error.NotFound",
                                              "no such setting");
        if (wrapsTwice_) return sd_bus_reply_method_return(call, "v", "v", "u", scheme_.load());
        return sd_bus_reply_method_return(call, "v", "u", scheme_.load());
    }

    std::atomic<std::uint32_t> scheme_;
    bool wrapsTwice_;
    test::FakeBusService service_;  // Last: its thread calls the members above.
};

PortalColorScheme::BusOpener sandboxBus() {
    return [] { return openSystemBus(1s); };
}

TEST(PortalColorScheme, ReadsTheSchemeInBothFormsAndFollowsItsChanges) {
    test::inSandbox([](Sandbox& sandbox) {
        ASSERT_TRUE(sandbox.startSystemBus());
        {
            FakePortal portal(2, true);
            ASSERT_TRUE(portal.isReady());
            PortalColorScheme scheme(sandboxBus());
            EXPECT_TRUE(eventually([&] { return scheme.preference() == Preference::light; }, quickEnough))
                << "the older portal's doubly wrapped value";
        }
        FakePortal portal(1);
        ASSERT_TRUE(portal.isReady());
        PortalColorScheme scheme(sandboxBus());
        ASSERT_TRUE(eventually([&] { return scheme.preference() == Preference::dark; }, quickEnough));
        std::atomic<int> changes = 0;
        scheme.setOnChange([&] { ++changes; });

        portal.change("org.freedesktop.appearance", "accent-color", 2);
        portal.change("org.gnome.desktop.interface", "color-scheme", 2);
        portal.change("org.freedesktop.appearance", "color-scheme", 2);
        EXPECT_TRUE(eventually([&] { return scheme.preference() == Preference::light; }, quickEnough));
        portal.change("org.freedesktop.appearance", "color-scheme", 0);
        EXPECT_TRUE(eventually([&] { return scheme.preference() == Preference::none; }, quickEnough));
        EXPECT_EQ(changes, 2) << "other settings and other namespaces change nothing";

        scheme.setOnChange(nullptr);
        portal.change("org.freedesktop.appearance", "color-scheme", 1);
        EXPECT_TRUE(eventually([&] { return scheme.preference() == Preference::dark; }, quickEnough));
        EXPECT_EQ(changes, 2) << "a cleared callback is not called";
    });
}

TEST(PortalColorScheme, SaysNothingWithoutAPortalAndFindsOneThatComesLater) {
    test::inSandbox([](Sandbox& sandbox) {
        ASSERT_TRUE(sandbox.startSystemBus());
        PortalColorScheme scheme(sandboxBus());
        EXPECT_EQ(scheme.preference(), Preference::none);
        FakePortal portal(1);
        ASSERT_TRUE(portal.isReady());
        EXPECT_TRUE(eventually([&] { return scheme.preference() == Preference::dark; }, afterALookAgain));
    });
}

}  // namespace
}  // namespace mirl::platform
