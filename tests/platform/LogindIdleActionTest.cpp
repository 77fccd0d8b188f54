// The login manager's idle lock on a private system bus: its idle action and time as the manager
// gives them, and nothing, quickly, where there is no manager or it does not lock.

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/linux/dbus/LogindIdleAction.h"
#include "tests/platform/FakeBusService.h"
#include "tests/platform/Sandbox.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;

/// A login manager whose manager object has the two properties that a test sets.
class FakeIdleManager {
  public:
    FakeIdleManager()
        : service_("org.freedesktop.login1", "/org/freedesktop/login1",
                   [this](auto* call) { return answer(call); }) {}

    bool isReady() const { return service_.isReady(); }
    void set(const char* action, std::uint64_t microseconds) {
        std::lock_guard lock(mutex_);
        action_ = action;
        microseconds_ = microseconds;
    }

  private:
    int answer(sd_bus_message* call) {
        if (!sd_bus_message_is_method_call(call, "org.freedesktop.DBus.Properties", "Get")) return 0;
        const char *interface = nullptr, *name = nullptr;
        sd_bus_message_read(call, "ss", &interface, &name);
        std::string_view property(name);
        std::lock_guard lock(mutex_);
        if (std::string_view(interface) != "org.freedesktop.login1.Manager")
            return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_UNKNOWN_INTERFACE, "no");
        if (property == "IdleAction") return sd_bus_reply_method_return(call, "v", "s", action_.c_str());
        if (property == "IdleActionUSec") return sd_bus_reply_method_return(call, "v", "t", microseconds_);
        return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_UNKNOWN_PROPERTY, "no");
    }

    std::mutex mutex_;
    std::string action_;
    std::uint64_t microseconds_ = 0;
    test::FakeBusService service_;  // Last: its thread calls `answer`.
};

TEST(LogindIdleAction, ReadsTheManagersIdleLock) {
    test::inSandbox([](test::Sandbox& sandbox) {
        EXPECT_EQ(readLogindIdleLock(), std::nullopt) << "with no system bus";
        ASSERT_TRUE(sandbox.startSystemBus());
        EXPECT_EQ(readLogindIdleLock(), std::nullopt) << "with no login manager";
        struct Case {
            const char* action;
            std::uint64_t microseconds;
            std::optional<int> seconds;
        };
        const Case cases[] = {
            {"lock", 1'800'000'000, 1800},
            {"lock", 1'500'000, 2},  // Rounded up: a lock within a second is no lock at 0.
            {"lock", 0, std::nullopt},
            {"ignore", 1'800'000'000, std::nullopt},
            {"suspend", 1'800'000'000, std::nullopt},
        };
        FakeIdleManager manager;
        ASSERT_TRUE(manager.isReady());
        for (const auto& c : cases) {
            manager.set(c.action, c.microseconds);
            EXPECT_EQ(readLogindIdleLock(), c.seconds) << c.action << " after " << c.microseconds << " µs";
        }
    });
}

}  // namespace
}  // namespace mirl::platform
