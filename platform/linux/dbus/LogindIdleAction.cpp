#include "platform/linux/dbus/LogindIdleAction.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>

#include "kit/base/Log.h"
#include "platform/linux/dbus/SdBus.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;

/// Asked again each time the availability is checked, which may be every second.
constexpr std::chrono::milliseconds answerTimeout = 200ms;
constexpr std::uint64_t microsecondsPerSecond = 1'000'000;

constexpr const char* loginName = "org.freedesktop.login1";
constexpr const char* managerPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";

struct Free {
    void operator()(char* text) const { std::free(text); }  // NOLINT(cppcoreguidelines-no-malloc)
};

}  // namespace

std::optional<int> readLogindIdleLock() {
    auto bus = openSystemBus(answerTimeout);
    if (!bus) return std::nullopt;
    BusError error;
    char* action = nullptr;
    int r = sd_bus_get_property_string(bus->get(), loginName, managerPath, managerInterface, "IdleAction",
                                       error.get(), &action);
    std::unique_ptr<char, Free> owned(action);
    if (r < 0) {
        log("away").debug("no idle action from the login manager: {}", error.text(r));
        return std::nullopt;
    }
    if (std::string_view(owned.get()) != "lock") return std::nullopt;
    BusError timeError;
    std::uint64_t microseconds = 0;
    r = sd_bus_get_property_trivial(bus->get(), loginName, managerPath, managerInterface, "IdleActionUSec",
                                    timeError.get(), 't', &microseconds);
    if (r < 0) {
        log("away").debug("no idle time from the login manager: {}", timeError.text(r));
        return std::nullopt;
    }
    // An idle time of 0 turns the login manager's idle action off.
    if (microseconds == 0) return std::nullopt;
    std::uint64_t seconds = (microseconds - 1) / microsecondsPerSecond + 1;
    return int(std::min<std::uint64_t>(seconds, std::numeric_limits<int>::max()));
}

}  // namespace mirl::platform
