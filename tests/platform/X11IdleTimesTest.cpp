// The X server's idle timers on the test desktop's real server, set with xset as a person would. Its
// dummy screen has no display power management, which then reads as a display that never sleeps; the
// power timeouts' rounding is checked on its own. And the whole idle lock on a plain X desktop, which
// blanks but never locks.

#include <gtest/gtest.h>

#include "platform/linux/idle/DesktopIdleLocking.h"
#include "platform/linux/x11/X11IdleTimes.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/fakes/TempFolder.h"

namespace mirl::platform::x11 {
namespace {

TEST(X11IdleTimes, ReadsTheScreenSaverTimeoutAndNoPowerManagementAsNeverSleeping) {
    desktop::TestDesktop desktop;
    auto x = XcbConnection::open(desktop.displayName());
    ASSERT_TRUE(x) << x.error();
    ASSERT_NE(desktop.capture({"xset", "q"}).output.find("Server does not have the DPMS Extension"),
              std::string::npos)
        << "the test desktop's server has gained power management: test its timeouts here";
    for (int seconds : {300, 45, 0}) {
        ASSERT_TRUE(desktop.run({"xset", "s", seconds ? std::to_string(seconds) : "off"}).succeeded());
        EXPECT_EQ(readServerIdleTimes(**x), (ServerIdleTimes{seconds, 0})) << seconds;
    }

    // A desktop that keeps nothing of its own and no login manager: the X server's timers, no lock.
    ASSERT_TRUE(desktop.run({"xset", "s", "120"}).succeeded());
    test::ScopedVariable noDesktop("XDG_CURRENT_DESKTOP", "openbox");
    test::ScopedVariable noBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    EXPECT_EQ(DesktopIdleLocking(*x).read(), (IdleLockSettings{std::nullopt, 0, 120}));
    EXPECT_EQ(DesktopIdleLocking(nullptr).read(), IdleLockSettings{});
}

TEST(X11IdleTimes, CountsTheFirstPowerStepInWholeMinutes) {
    EXPECT_EQ(firstPowerStepMinutes(600, 900, 1200), 10);
    EXPECT_EQ(firstPowerStepMinutes(0, 130, 0), 3) << "steps that are off are left out; minutes rounded up";
    EXPECT_EQ(firstPowerStepMinutes(0, 0, 59), 1);
    EXPECT_EQ(firstPowerStepMinutes(0, 0, 0), 0);
}

}  // namespace
}  // namespace mirl::platform::x11
