#include "platform/linux/atspi/AtspiStatusSwitch.h"

#include <expected>
#include <string>

#include "kit/base/Log.h"
#include "platform/linux/dbus/SdBus.h"

namespace mirl::platform::atspi {
namespace {

using namespace std::chrono_literals;

/// The first request may start the accessibility bus's launcher.
constexpr std::chrono::milliseconds launchTimeout = 3s;

constexpr const char* launcherName = "org.a11y.Bus";
constexpr const char* launcherPath = "/org/a11y/bus";
constexpr const char* statusInterface = "org.a11y.Status";
constexpr const char* switchName = "IsEnabled";

std::expected<bool, std::string> readSwitch(sd_bus* bus) {
    BusError error;
    int enabled = 0;
    int r = sd_bus_get_property_trivial(bus, launcherName, launcherPath, statusInterface, switchName,
                                        error.get(), 'b', &enabled);
    if (r < 0) return std::unexpected(error.text(r));
    return enabled != 0;
}

std::expected<void, std::string> writeSwitch(sd_bus* bus, bool enabled) {
    BusError error;
    int r = sd_bus_set_property(bus, launcherName, launcherPath, statusInterface, switchName, error.get(),
                                "b", static_cast<int>(enabled));
    if (r < 0) return std::unexpected(error.text(r));
    return {};
}

}  // namespace

StatusSwitch::StatusSwitch() {
    auto bus = openSessionBus(launchTimeout);
    if (!bus) {
        log("accessibility").warn("Qt apps will not describe themselves: {}", bus.error());
        return;
    }
    auto enabled = readSwitch(bus->get());
    if (!enabled) {
        log("accessibility").warn("Qt apps will not describe themselves: {}", enabled.error());
        return;
    }
    if (*enabled) return;
    if (auto written = writeSwitch(bus->get(), true); !written) {
        log("accessibility").warn("Qt apps will not describe themselves: {}", written.error());
        return;
    }
    turnedOn_ = true;
    log("accessibility").info("turned the session's accessibility on until the program ends");
}

StatusSwitch::~StatusSwitch() {
    if (!turnedOn_) return;
    auto bus = openSessionBus(launchTimeout);
    auto written = bus ? writeSwitch(bus->get(), false) : std::unexpected(bus.error());
    if (!written)
        log("accessibility")
            .warn("could not turn the session's accessibility off again: {}", written.error());
}

}  // namespace mirl::platform::atspi
