// The X server's keep-awake on the test desktop's real server, with a screen saver of one second:
// while a hold lives the saver never comes on, after it ends it does, and a declared activity ends
// it again.

#include <gtest/gtest.h>
#include <xcb/screensaver.h>

#include "platform/linux/x11/X11DisplaySleep.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/platform/Sandbox.h"

namespace mirl::platform::x11 {
namespace {

using namespace std::chrono_literals;

TEST(X11DisplaySleep, AHoldKeepsTheScreenSaverOffUntilItEndsAndActivityWakesTheDisplay) {
    desktop::TestDesktop desktop;
    auto x = XcbConnection::open(desktop.displayName());
    ASSERT_TRUE(x) << x.error();
    auto* c = (*x)->get();
    ASSERT_TRUE((*x)->succeeded(
        xcb_set_screen_saver_checked(c, 1, 0, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED)));
    auto saverIsOn = [&] {
        auto info =
            (*x)->reply(xcb_screensaver_query_info_reply, xcb_screensaver_query_info(c, (*x)->root()));
        return info && info->state == XCB_SCREENSAVER_STATE_ON;
    };

    X11DisplaySleep sleep(*x);
    sleep.declareActivity();
    {
        auto hold = sleep.keepAwake("A device is using Mirlbeam");
        ASSERT_TRUE(hold);
        EXPECT_FALSE(test::eventually(saverIsOn, 3s)) << "the saver came on while the display was held";
    }
    EXPECT_TRUE(test::eventually(saverIsOn, 5s)) << "the saver stayed off after the hold ended";
    sleep.declareActivity();
    EXPECT_TRUE(test::eventually([&] { return !saverIsOn(); }, 5s)) << "activity did not wake the display";
}

}  // namespace
}  // namespace mirl::platform::x11
