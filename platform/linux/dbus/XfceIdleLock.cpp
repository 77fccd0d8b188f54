#include "platform/linux/dbus/XfceIdleLock.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <ranges>

#include "platform/linux/dbus/SdBus.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;

/// Asked again each time the availability is checked, which may be every second.
constexpr std::chrono::milliseconds answerTimeout = 200ms;
constexpr int secondsPerMinute = 60;

constexpr const char* screenSaverName = "org.xfce.ScreenSaver";
constexpr const char* settingsName = "org.xfce.Xfconf";
constexpr const char* settingsPath = "/org/xfce/Xfconf";
constexpr const char* channel = "xfce4-screensaver";

/// One of the screen saver's settings, with the value it uses when it has not been given one.
struct Setting {
    const char* property;
    int byDefault;
};
constexpr Setting saverEnabled{"/saver/enabled", 1};
constexpr Setting idleActivation{"/saver/idle-activation/enabled", 1};
constexpr Setting idleMinutes{"/saver/idle-activation/delay", 5};
constexpr Setting lockEnabled{"/lock/enabled", 1};
constexpr Setting lockWithSaver{"/lock/saver-activation/enabled", 1};
constexpr Setting lockMinutes{"/lock/saver-activation/delay", 0};

bool hasOwner(sd_bus* bus, const char* name) {
    BusError error;
    sd_bus_message* answer = nullptr;
    int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", error.get(), &answer, "s", name);
    BusMessage reply(answer);
    int owned = 0;
    return r >= 0 && sd_bus_message_read(reply.get(), "b", &owned) > 0 && owned != 0;
}

/// The setting as a number (a switch as 0 or 1); its default when it is unset or of another type.
std::int64_t read(sd_bus* bus, const Setting& setting) {
    BusError error;
    sd_bus_message* answer = nullptr;
    int r = sd_bus_call_method(bus, settingsName, settingsPath, settingsName, "GetProperty", error.get(),
                               &answer, "ss", channel, setting.property);
    BusMessage reply(answer);
    char type = 0;
    const char* contents = nullptr;
    if (r < 0 || sd_bus_message_peek_type(reply.get(), &type, &contents) <= 0 || type != 'v' || !contents)
        return setting.byDefault;
    std::int32_t signedValue = 0;
    std::uint32_t unsignedValue = 0;
    switch (contents[0]) {
        case 'b':
        case 'i':
            if (sd_bus_message_read(reply.get(), "v", contents, &signedValue) > 0) return signedValue;
            break;
        case 'u':
            if (sd_bus_message_read(reply.get(), "v", "u", &unsignedValue) > 0) return unsignedValue;
            break;
        default:
            break;
    }
    return setting.byDefault;
}

int minutesAsSeconds(std::int64_t minutes) {
    return int(std::clamp<std::int64_t>(minutes * secondsPerMinute, 0, std::numeric_limits<int>::max()));
}

}  // namespace

bool isXfce(std::string_view currentDesktop) {
    return std::ranges::any_of(currentDesktop | std::views::split(':'), [](auto name) {
        return sameDesktopName(std::string_view(name.begin(), name.end()), "XFCE");
    });
}

DesktopIdleLock readXfceIdleLock(std::string_view currentDesktop) {
    if (!isXfce(currentDesktop)) return {};
    auto bus = openSessionBus(answerTimeout);
    if (!bus || !hasOwner(bus->get(), screenSaverName)) return {};
    auto* b = bus->get();
    DesktopIdleLock lock;
    bool starts = read(b, saverEnabled) != 0 && read(b, idleActivation) != 0;
    lock.screenSaverSeconds = starts ? minutesAsSeconds(read(b, idleMinutes)) : 0;
    if (read(b, lockEnabled) != 0 && read(b, lockWithSaver) != 0)
        lock.lockDelay = minutesAsSeconds(read(b, lockMinutes));
    return lock;
}

}  // namespace mirl::platform
