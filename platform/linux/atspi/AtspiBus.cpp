#include "platform/linux/atspi/AtspiBus.h"

#include <atomic>
#include <cerrno>

#include "kit/base/Log.h"

namespace mirl::platform::atspi {
namespace {

/// How long a thread that found no accessibility bus answers every round at once with nothing, before
/// it looks again.
constexpr std::chrono::milliseconds lookAgainAfter = 1s;

/// This thread's connection; none until the first round, and none again after it broke.
thread_local Bus threadBus;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
/// When this thread last found no bus.
thread_local std::optional<std::chrono::steady_clock::time_point>
    missedAt;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
/// The bus's absence is logged once per process, not once per round.
std::atomic<bool> reportedMissing{false};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

std::expected<Bus, std::string> openAccessibilityBus() {
    auto session = openSessionBus(callTimeout);
    if (!session) return std::unexpected(session.error());
    BusError error;
    sd_bus_message* answer = nullptr;
    int r = sd_bus_call_method(session->get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                               error.get(), &answer, "");
    BusMessage reply(answer);
    if (r < 0) return std::unexpected("the session has no accessibility bus: " + error.text(r));
    const char* address = nullptr;
    if (r = sd_bus_message_read(reply.get(), "s", &address); r < 0)
        return std::unexpected(std::string("the accessibility bus gave no address"));
    auto bus = openBus(address, callTimeout);
    if (!bus) return std::unexpected("the accessibility bus: " + bus.error());
    return bus;
}

bool isBroken(int r) {
    return r == -ECONNRESET || r == -ENOTCONN || r == -EPIPE || r == -ECONNREFUSED;
}

}  // namespace

Round::Round() {
    if (threadBus && sd_bus_is_open(threadBus.get()) <= 0) threadBus.reset();
    if (!threadBus) {
        auto now = std::chrono::steady_clock::now();
        if (missedAt && now - *missedAt < lookAgainAfter) return;
        auto bus = openAccessibilityBus();
        if (!bus) {
            missedAt = now;
            if (!reportedMissing.exchange(true))
                log("accessibility").warn("no app can be read: {}", bus.error());
            return;
        }
        if (reportedMissing.exchange(false)) log("accessibility").info("the accessibility bus is back");
        missedAt.reset();
        threadBus = std::move(*bus);
    }
    bus_ = threadBus.get();
}

BusMessage Round::newCall(const char* destination, const char* path, const char* interface,
                          const char* member) {
    if (!isAlive()) return nullptr;
    sd_bus_message* made = nullptr;
    if (sd_bus_message_new_method_call(bus_, &made, destination, path, interface, member) < 0) return nullptr;
    return BusMessage(made);
}

BusMessage Round::send(sd_bus_message* message) {
    sd_bus_message* answer = nullptr;
    BusError error;
    int r = sd_bus_call(bus_, message, 0, error.get(), &answer);
    BusMessage reply(answer);
    if (r >= 0) return reply;
    if (r == -ETIMEDOUT) gaveUp_ = true;
    if (isBroken(r)) {
        threadBus.reset();
        bus_ = nullptr;
    }
    return nullptr;
}

BusMessage Round::property(const AccessibleElement& element, const char* interface, const char* name,
                           const char* type) {
    auto reply = call(element, "org.freedesktop.DBus.Properties", "Get", "ss", interface, name);
    if (!reply || sd_bus_message_enter_container(reply.get(), 'v', type) <= 0) return nullptr;
    return reply;
}

std::optional<std::string> Round::stringProperty(const AccessibleElement& element, const char* interface,
                                                 const char* name) {
    auto reply = property(element, interface, name, "s");
    const char* text = nullptr;
    if (!reply || sd_bus_message_read(reply.get(), "s", &text) <= 0) return std::nullopt;
    return std::string(text);
}

std::optional<std::int32_t> Round::intProperty(const AccessibleElement& element, const char* interface,
                                               const char* name) {
    auto reply = property(element, interface, name, "i");
    std::int32_t number = 0;
    if (!reply || sd_bus_message_read(reply.get(), "i", &number) <= 0) return std::nullopt;
    return number;
}

std::optional<double> Round::doubleProperty(const AccessibleElement& element, const char* interface,
                                            const char* name) {
    auto reply = property(element, interface, name, "d");
    double number = 0;
    if (!reply || sd_bus_message_read(reply.get(), "d", &number) <= 0) return std::nullopt;
    return number;
}

std::vector<AccessibleElement> Round::readElements(sd_bus_message* reply) {
    std::vector<AccessibleElement> elements;
    if (!reply || sd_bus_message_enter_container(reply, 'a', "(so)") <= 0) return elements;
    const char* bus = nullptr;
    const char* path = nullptr;
    while (sd_bus_message_read(reply, "(so)", &bus, &path) > 0) elements.push_back({bus, path});
    return elements;
}

std::vector<AccessibleElement> Round::children(const AccessibleElement& element) {
    auto reply = call(element, "org.a11y.atspi.Accessible", "GetChildren");
    return readElements(reply.get());
}

std::optional<States> Round::states(const AccessibleElement& element) {
    auto reply = call(element, "org.a11y.atspi.Accessible", "GetState");
    std::uint32_t low = 0, high = 0;
    if (!reply || sd_bus_message_read(reply.get(), "au", 2, &low, &high) <= 0) return std::nullopt;
    return States{high} << 32U | low;
}

std::optional<std::uint32_t> Round::role(const AccessibleElement& element) {
    auto reply = call(element, "org.a11y.atspi.Accessible", "GetRole");
    std::uint32_t role = 0;
    if (!reply || sd_bus_message_read(reply.get(), "u", &role) <= 0) return std::nullopt;
    return role;
}

std::vector<std::string> Round::interfaces(const AccessibleElement& element) {
    std::vector<std::string> names;
    auto reply = call(element, "org.a11y.atspi.Accessible", "GetInterfaces");
    if (!reply || sd_bus_message_enter_container(reply.get(), 'a', "s") <= 0) return names;
    const char* name = nullptr;
    while (sd_bus_message_read(reply.get(), "s", &name) > 0) names.emplace_back(name);
    return names;
}

std::optional<std::int32_t> Round::processOf(const std::string& busName) {
    auto message = newCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID");
    if (!message || sd_bus_message_append(message.get(), "s", busName.c_str()) < 0) return std::nullopt;
    auto reply = send(message.get());
    std::uint32_t pid = 0;
    if (!reply || sd_bus_message_read(reply.get(), "u", &pid) <= 0) return std::nullopt;
    return static_cast<std::int32_t>(pid);
}

}  // namespace mirl::platform::atspi
