// The desktop's screen-saver inhibitor, played by a scripted service on the sandbox's bus standing in
// for the session bus: a hold asks with the program's name and reason and gives its cookie back when
// it ends; activity is declared; without the service a hold is nothing.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/dbus/DesktopScreenSaver.h"
#include "tests/fakes/TempFolder.h"
#include "tests/platform/FakeBusService.h"
#include "tests/platform/Sandbox.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;

// Handed out by the scripted Inhibit and expected back, as text, in the last recorded call.
constexpr std::uint32_t cookie = 4711;

TEST(DesktopScreenSaver, AHoldAsksTheDesktopAndLetsGoWhenItEnds) {
    test::inSandbox([](test::Sandbox& sandbox) {
        ASSERT_TRUE(sandbox.startSystemBus());
        // FakeBusService connects to the system bus, so the session address is pointed at that
        // same socket for the two to meet.
        test::ScopedVariable session("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/dbus/system_bus_socket");
        DesktopScreenSaver saver;
        // The same saver is used again below, so a first failure to find the service must not
        // stick.
        EXPECT_EQ(saver.keepAwake("A device is using Mirlbeam"), nullptr) << "no desktop service yet";

        // The handler below runs on the service's thread, so the list is only touched under this
        // lock.
        std::mutex lock;
        std::vector<std::string> calls;
        // Declared after the lock and the list, so it is destroyed first and its thread has been
        // joined before they go.
        test::FakeBusService desktop("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                     [&](auto* call) {
                                         std::string member = sd_bus_message_get_member(call);
                                         std::lock_guard hold(lock);
                                         if (member == "Inhibit") {
                                             const char* app = nullptr;
                                             const char* reason = nullptr;
                                             // Both strings point into the message, so they are
                                             // copied into the list while the call is still at
                                             // hand.
                                             sd_bus_message_read(call, "ss", &app, &reason);
                                             calls.push_back(member + " " + app + ": " + reason);
                                             return sd_bus_reply_method_return(call, "u", cookie);
                                         }
                                         if (member == "UnInhibit") {
                                             std::uint32_t given = 0;
                                             sd_bus_message_read(call, "u", &given);
                                             calls.push_back(member + " " + std::to_string(given));
                                         } else {
                                             // Everything else is recorded by its bare name and
                                             // gets an empty reply; this is how
                                             // SimulateUserActivity arrives.
                                             calls.push_back(member);
                                         }
                                         return sd_bus_reply_method_return(call, "");
                                     });
        ASSERT_TRUE(test::eventually([&] { return desktop.isReady(); }, 3s));

        saver.declareActivity();
        {
            // The inner scope ends the hold before the list is compared. The comparison does not
            // wait, so it counts on the release having been handled by the time the scope closes.
            auto hold = saver.keepAwake("A device is using Mirlbeam");
            EXPECT_NE(hold, nullptr);
        }
        std::lock_guard hold(lock);
        // The order matters too: the early attempt without a service must leave no entry, and the
        // activity comes before the hold.
        EXPECT_EQ(calls, (std::vector<std::string>{"SimulateUserActivity",
                                                   "Inhibit Mirlbeam: A device is using Mirlbeam",
                                                   "UnInhibit 4711"}));
    });
}

}  // namespace
}  // namespace mirl::platform
