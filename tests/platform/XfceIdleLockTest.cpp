// Xfce's screen saver's idle lock, from the real settings daemon of Xfce on the test desktop's session
// bus, set with xfconf-query as its settings dialog would: nothing while that screen saver is not
// running, its defaults for what was never set, and its minutes and switches once set.

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include "platform/linux/dbus/XfceIdleLock.h"
#include "platform/linux/idle/DesktopIdleLocking.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/fakes/TempFolder.h"

namespace mirl::platform {
namespace {

TEST(XfceIdleLock, ReadsXfcesScreenSaverWhileItRuns) {
    desktop::TestDesktop desktop;
    test::ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS",
                             desktop.environment().at("DBUS_SESSION_BUS_ADDRESS"));
    auto set = [&](const char* property, const char* type, const char* value) {
        ASSERT_TRUE(desktop
                        .run({"xfconf-query", "-c", "xfce4-screensaver", "-p", property, "-n", "-t", type,
                              "-s", value})
                        .succeeded())
            << property;
    };
    EXPECT_EQ(readXfceIdleLock("XFCE"), DesktopIdleLock{}) << "its screen saver is not running";

    // The screen saver's name on the bus, held for as long as the connection lives.
    sd_bus* saver = nullptr;
    ASSERT_GE(sd_bus_open_user(&saver), 0);
    ASSERT_GE(sd_bus_request_name(saver, "org.xfce.ScreenSaver", 0), 0);
    EXPECT_EQ(readXfceIdleLock("XFCE"), (DesktopIdleLock{300, std::nullopt, 0}))
        << "nothing set: 5 minutes to the screen saver, which locks at once";

    set("/saver/idle-activation/delay", "int", "12");
    set("/lock/saver-activation/delay", "int", "3");
    EXPECT_EQ(readXfceIdleLock("XFCE"), (DesktopIdleLock{720, std::nullopt, 180}));
    EXPECT_EQ(readXfceIdleLock("GNOME"), DesktopIdleLock{}) << "another desktop";
    set("/lock/saver-activation/enabled", "bool", "false");
    EXPECT_EQ(readXfceIdleLock("XFCE"), (DesktopIdleLock{720, std::nullopt, std::nullopt}));
    set("/lock/saver-activation/enabled", "bool", "true");
    set("/lock/enabled", "bool", "false");
    EXPECT_EQ(readXfceIdleLock("XFCE").lockDelay, std::nullopt);
    set("/saver/idle-activation/enabled", "bool", "false");
    EXPECT_EQ(readXfceIdleLock("XFCE").screenSaverSeconds, 0) << "it never starts by itself";

    // Xfce's values replace the X server's screen saver; its display sleep stays the server's.
    set("/saver/idle-activation/enabled", "bool", "true");
    set("/lock/enabled", "bool", "true");
    ASSERT_TRUE(desktop.run({"xset", "s", "60"}).succeeded());
    auto x = x11::XcbConnection::open(desktop.displayName());
    ASSERT_TRUE(x) << x.error();
    test::ScopedVariable xfce("XDG_CURRENT_DESKTOP", "XFCE");
    test::ScopedVariable noSystemBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    EXPECT_EQ(DesktopIdleLocking(*x).read(), (IdleLockSettings{180, 0, 720}));
    sd_bus_flush_close_unref(saver);
}

}  // namespace
}  // namespace mirl::platform
