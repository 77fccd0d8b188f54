// Idle sleep through the login manager, on a private system bus: no bus, a bus without a login
// manager, and a scripted one whose lock must stay held exactly as long as the token lives.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "platform/linux/dbus/LogindSleepInhibitor.h"
#include "tests/platform/FakeBusService.h"
#include "tests/platform/Sandbox.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;
using test::Sandbox;

/// Both the failed connection and the failed call are bounded by the inhibitor's own timeout.
constexpr auto quickEnough = 3s;

TEST(LogindSleepInhibitor, GivesAnEmptyTokenAtOnceWithoutALoginManager) {
    test::inSandbox([](Sandbox& sandbox) {
        LogindSleepInhibitor inhibitor;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(inhibitor.blockIdleSleep("Sharing a window"), nullptr) << "with no system bus";
        ASSERT_TRUE(sandbox.startSystemBus());
        EXPECT_EQ(inhibitor.blockIdleSleep("Sharing a window"), nullptr) << "with no login manager";
        EXPECT_LT(std::chrono::steady_clock::now() - start, quickEnough);
    });
}

/// The read end of a pipe whose write end went to the client: it reads end-of-file once every copy
/// of that write end is closed.
bool isReleased(int readEnd, std::chrono::milliseconds wait) {
    pollfd entry{readEnd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(wait.count())) <= 0) return false;
    char byte = 0;
    return ::read(readEnd, &byte, 1) == 0;
}

TEST(LogindSleepInhibitor, HoldsTheManagersLockForAsLongAsTheTokenLives) {
    test::inSandbox([](Sandbox& sandbox) {
        ASSERT_TRUE(sandbox.startSystemBus());
        std::mutex mutex;
        std::vector<std::string> arguments;
        int readEnd = -1;
        test::FakeBusService logind(
            "org.freedesktop.login1", "/org/freedesktop/login1", [&](sd_bus_message* call) {
                if (!sd_bus_message_is_method_call(call, "org.freedesktop.login1.Manager", "Inhibit"))
                    return 0;
                const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
                if (sd_bus_message_read(call, "ssss", &what, &who, &why, &mode) < 0) return -EINVAL;
                int ends[2];
                if (::pipe2(ends, O_CLOEXEC) != 0) return -errno;
                {
                    std::lock_guard lock(mutex);
                    arguments = {what, who, why, mode};
                    readEnd = ends[0];
                }
                int r = sd_bus_reply_method_return(call, "h", ends[1]);  // The reply sends a copy.
                ::close(ends[1]);
                return r;
            });
        ASSERT_TRUE(logind.isReady());

        LogindSleepInhibitor inhibitor;
        auto token = inhibitor.blockIdleSleep("Sharing \xff a window");
        ASSERT_NE(token, nullptr);
        std::lock_guard lock(mutex);
        EXPECT_EQ(arguments,
                  (std::vector<std::string>{"idle", "Mirlbeam", "Sharing \uFFFD a window", "block"}));
        EXPECT_FALSE(isReleased(readEnd, 200ms)) << "the lock went with the reply";
        token.reset();
        EXPECT_TRUE(isReleased(readEnd, 2000ms)) << "the token did not let go of the lock";
        ::close(readEnd);
    });
}

}  // namespace
}  // namespace mirl::platform
