// The keyboard watch on the test desktop's real X server, whose "Local keyboard" is the person's:
// present, absent once disabled (and the watcher hears of it), present again once enabled; the
// XTEST keyboard never counts.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/linux/x11/X11KeyboardPresence.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/platform/Sandbox.h"

// Last: Xlib's macros (None, Bool) break the headers of others.
#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>

#include "tests/desktop/XConnection.h"

namespace mirl::platform::x11 {
namespace {

using namespace std::chrono_literals;

/// The server tells its clients within milliseconds; this only bounds a failing test.
constexpr auto noticedWithin = 5s;

void setEnabled(Display* display, int device, bool enabled) {
    unsigned char value = enabled ? 1 : 0;
    XIChangeProperty(display, device, XInternAtom(display, "Device Enabled", False), XA_INTEGER, 8,
                     PropModeReplace, &value, 1);
    XSync(display, False);
}

TEST(X11KeyboardPresence, FollowsThePersonsKeyboardAsItIsDisabledAndEnabled) {
    desktop::TestDesktop desktop;
    int argc = 1;
    char name[] = "x11_desktop_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto display = desktop::openDisplay(desktop.displayName());
    int keyboard = desktop::Person(desktop).keyboardId();

    X11KeyboardPresence presence(desktop.displayName());
    int changes = 0;
    presence.watch([&] { ++changes; });
    EXPECT_TRUE(presence.hasKeyboard());
    auto changesReach = [&](int count) {
        return test::eventually(
            [&] {
                app.processEvents();
                return changes >= count;
            },
            noticedWithin);
    };

    setEnabled(display.get(), keyboard, false);
    EXPECT_TRUE(changesReach(1)) << "the watcher was not told";
    EXPECT_FALSE(presence.hasKeyboard()) << "the XTEST keyboard, or a disabled one, counted";

    setEnabled(display.get(), keyboard, true);
    EXPECT_TRUE(changesReach(2)) << "the watcher was not told of the keyboard's return";
    EXPECT_TRUE(presence.hasKeyboard());

    presence.watch(nullptr);
    setEnabled(display.get(), keyboard, false);
    for (int i = 0; i < 20; ++i) app.processEvents();
    EXPECT_FALSE(presence.hasKeyboard());
    EXPECT_EQ(changes, 2) << "a stopped watch still reported";
}

}  // namespace
}  // namespace mirl::platform::x11
