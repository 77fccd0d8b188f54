#include "platform/linux/dbus/XfceIdleLock.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <ranges>
#include <string>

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

/// The channel's settings as numbers (switches as 0 or 1), by property; those of other types are left
/// out. Nothing when the settings daemon did not answer in time; empty when it has no such channel.
std::optional<std::map<std::string, std::int64_t, std::less<>>> readChannel(sd_bus* bus) {
    BusError error;
    sd_bus_message* answer = nullptr;
    int r = sd_bus_call_method(bus, settingsName, settingsPath, settingsName, "GetAllProperties", error.get(),
                               &answer, "ss", channel, "/");
    BusMessage reply(answer);
    if (r == -ETIMEDOUT) return std::nullopt;
    std::map<std::string, std::int64_t, std::less<>> values;
    if (r < 0 || sd_bus_message_enter_container(reply.get(), 'a', "{sv}") <= 0) return values;
    while (sd_bus_message_enter_container(reply.get(), 'e', "sv") > 0) {
        const char* property = nullptr;
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_read(reply.get(), "s", &property) <= 0 ||
            sd_bus_message_peek_type(reply.get(), &type, &contents) <= 0 || !contents)
            break;
        std::int32_t signedValue = 0;
        std::uint32_t unsignedValue = 0;
        std::string_view inside(contents);
        if ((inside == "b" || inside == "i") &&
            sd_bus_message_read(reply.get(), "v", contents, &signedValue) > 0)
            values.emplace(property, signedValue);
        else if (inside == "u" && sd_bus_message_read(reply.get(), "v", "u", &unsignedValue) > 0)
            values.emplace(property, unsignedValue);
        else if (sd_bus_message_skip(reply.get(), "v") < 0)
            break;
        sd_bus_message_exit_container(reply.get());
    }
    return values;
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
    auto values = readChannel(bus->get());
    if (!values) return {};
    auto read = [&](const Setting& setting) {
        auto found = values->find(std::string_view(setting.property));
        return found == values->end() ? std::int64_t(setting.byDefault) : found->second;
    };
    DesktopIdleLock lock;
    bool starts = read(saverEnabled) != 0 && read(idleActivation) != 0;
    lock.screenSaverSeconds = starts ? minutesAsSeconds(read(idleMinutes)) : 0;
    if (read(lockEnabled) != 0 && read(lockWithSaver) != 0)
        lock.lockDelay = minutesAsSeconds(read(lockMinutes));
    return lock;
}

}  // namespace mirl::platform
