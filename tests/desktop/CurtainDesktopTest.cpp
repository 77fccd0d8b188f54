// The privacy curtain of the real program on a test desktop: a device asks for it, every real screen
// shows only the cover while the device still gets its window's picture, and it comes down when the
// device asks.

#include <gtest/gtest.h>

#include <thread>

#include "tests/desktop/DeviceSession.h"
#include "tests/desktop/TestDesktop.h"

namespace mirl::desktop {
namespace {

using namespace std::chrono_literals;

/// The colour of one point of the screen, as red, green and blue: "255,255,255".
std::string colourAt(TestDesktop& desktop, int x, int y, const std::string& name) {
    auto png = TestDesktop::screenshotFolder() / (name + ".png");
    desktop.screenshot(png);
    // In sRGB terms, also where the whole picture is grey.
    auto format = "%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.r)]," +
                  "%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.g)]," +
                  "%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.b)]";
    auto& convert = desktop.launch({"convert", png.string(), "-format", format, "info:"});
    convert.wait(10s);
    return convert.output();
}

std::optional<PrivacyState> nextState(ScriptedDevice& device) {
    auto state = device.waitFor<msg::PrivacyState>();
    if (!state) return std::nullopt;
    return state->state;
}

TEST(Curtain, CoversTheScreenWhileTheDeviceWorksAndComesDownWhenItAsks) {
    TestDesktop desktop;
    auto secret = pairEarlier(desktop);
    desktop.launch({"xterm", "-bg", "white", "-T", "covered"});
    auto xterm = desktop.waitForWindow("covered", 10s);
    ASSERT_TRUE(xterm);
    auto device = startWithDevice(desktop, secret);  // admitted once told the curtain is down
    int x = xterm->x + xterm->width / 2, y = xterm->y + xterm->height / 2;
    EXPECT_EQ(colourAt(desktop, x, y, "curtain-down-before"), "255,255,255");

    device->send(msg::SetPrivacy{true});
    ASSERT_EQ(nextState(*device), (PrivacyState{true, true}));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(colourAt(desktop, x, y, "curtain-up"), "0,0,0") << "the window shows through";
    EXPECT_TRUE(show(*device, listedWindow(*device, "covered").id)) << "the device lost its picture";

    device->send(msg::SetPrivacy{false});
    ASSERT_EQ(nextState(*device), (PrivacyState{false, true}));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(colourAt(desktop, x, y, "curtain-down-after"), "255,255,255");
}

}  // namespace
}  // namespace mirl::desktop
