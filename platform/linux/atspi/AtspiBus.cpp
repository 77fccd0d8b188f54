#include "platform/linux/atspi/AtspiBus.h"

#include <atomic>
#include <cerrno>
#include <map>

#include "kit/base/Log.h"

namespace mirl::platform::atspi {
namespace {

/// How long a thread that found no accessibility bus answers every round at once with nothing, before
/// it looks again.
constexpr std::chrono::milliseconds lookAgainAfter = 1s;

struct SlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

/// How long the question to a silent app waits before it is asked again. Nobody waits for it.
constexpr std::chrono::microseconds silentPatience = std::chrono::hours(1);

/// An app that let a call time out: one question waits for its answer, which nobody waits on.
struct Silent {
    Slot question;
    enum class State : std::uint8_t { waiting, answered, timedOut } state = State::waiting;
};

/// This thread's connection and the apps that went silent on it; none until the first round, and
/// none again after it broke. The silent apps are forgotten with the connection that asked them.
struct ThreadBus {
    Bus bus;
    std::map<std::string, Silent, std::less<>> silent;

    explicit operator bool() const { return bus != nullptr; }
    void reset() {
        silent.clear();
        bus.reset();
    }
};
thread_local ThreadBus threadBus;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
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

int questionAnswered(sd_bus_message* reply, void* data, sd_bus_error* /*error*/) {
    auto* silent = static_cast<Silent*>(data);
    // The bus makes up a "no reply" when the question timed out (or the app left, which the next
    // question finds out); any other answer, an error of the app's own included, came from the app.
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    bool timedOut = error && sd_bus_error_has_name(error, SD_BUS_ERROR_NO_REPLY);
    silent->state = timedOut ? Silent::State::timedOut : Silent::State::answered;
    return 0;
}

/// Asks a silent app the cheapest question that its accessibility code answers itself, without
/// waiting for the answer.
void ask(sd_bus* bus, const std::string& app, Silent& silent) {
    silent.question.reset();
    silent.state = Silent::State::waiting;
    sd_bus_message* made = nullptr;
    if (sd_bus_message_new_method_call(bus, &made, app.c_str(), "/org/a11y/atspi/accessible/root",
                                       "org.freedesktop.DBus.Properties", "Get") < 0)
        return;
    BusMessage question(made);
    if (sd_bus_message_append(question.get(), "ss", "org.a11y.atspi.Accessible", "Name") < 0) return;
    sd_bus_slot* slot = nullptr;
    if (sd_bus_call_async(bus, &slot, question.get(), questionAnswered, &silent,
                          static_cast<std::uint64_t>(silentPatience.count())) >= 0)
        silent.question.reset(slot);
}

/// Takes in the answers of silent apps that have come, without waiting for any.
void catchUp() {
    while (sd_bus_process(threadBus.bus.get(), nullptr) > 0) {
    }
    for (auto it = threadBus.silent.begin(); it != threadBus.silent.end();) {
        auto& [app, silent] = *it;
        if (silent.state == Silent::State::answered) {
            log("accessibility").info("the app at {} answers again", app);
            it = threadBus.silent.erase(it);
            continue;
        }
        if (silent.state == Silent::State::timedOut || !silent.question)
            ask(threadBus.bus.get(), app, silent);
        ++it;
    }
}

}  // namespace

Round::Round() {
    if (threadBus && sd_bus_is_open(threadBus.bus.get()) <= 0) threadBus.reset();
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
        threadBus.bus = std::move(*bus);
    }
    bus_ = threadBus.bus.get();
    catchUp();
}

bool Round::isSilent(const std::string& busName) const {
    return threadBus.silent.contains(busName);
}

bool Round::anySilent() const {
    return !threadBus.silent.empty();
}

BusMessage Round::newCall(const char* destination, const char* path, const char* interface,
                          const char* member) {
    if (!isAlive()) return nullptr;
    sd_bus_message* made = nullptr;
    if (sd_bus_message_new_method_call(bus_, &made, destination, path, interface, member) < 0) return nullptr;
    return BusMessage(made);
}

BusMessage Round::send(sd_bus_message* message) {
    const char* destination = sd_bus_message_get_destination(message);
    std::string app = destination ? destination : "";
    // An app that has not answered since it let a call time out would only let this one time out too.
    if (threadBus.silent.contains(app)) {
        gaveUp_ = true;
        return nullptr;
    }
    sd_bus_message* answer = nullptr;
    BusError error;
    int r = sd_bus_call(bus_, message, 0, error.get(), &answer);
    BusMessage reply(answer);
    if (r >= 0) return reply;
    if (r == -ETIMEDOUT) {
        gaveUp_ = true;
        log("accessibility")
            .info("the app at {} did not answer in time; it is not waited for again until it does", app);
        ask(bus_, app, threadBus.silent[app]);
    }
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
