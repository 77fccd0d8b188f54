#include "platform/linux/dbus/LogindScreenLock.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <expected>
#include <optional>
#include <string>

#include "kit/base/Log.h"
#include "platform/linux/dbus/SdBus.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;

/// On the watcher's own thread; a login manager answers at once.
constexpr std::chrono::milliseconds answerTimeout = 1s;
/// How long the watcher waits before it looks for a missing login manager again.
constexpr std::chrono::milliseconds lookAgainAfter = 5s;
/// The longest sleep between two looks at the bus's timers.
constexpr std::chrono::milliseconds longestPoll = 1s;

constexpr const char* loginName = "org.freedesktop.login1";
constexpr const char* managerPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
constexpr const char* autoSession = "/org/freedesktop/login1/session/auto";
constexpr const char* lockedHint = "LockedHint";

/// What the bus's callbacks share with the loop that runs them.
struct Watch {
    /// What the screen counts as: locked, and whether the locker said so.
    std::function<void(bool locked, bool hinted)> set;
    bool readAgain = false;
};

/// The session object in the manager's answer to a call that returned `r`. The error says why there is
/// none; `isMissing` when the manager is not on the bus at all.
struct NoSession {
    std::string why;
    bool isMissing = false;
};

std::expected<std::string, NoSession> sessionIn(int r, BusError& error, sd_bus_message* answer) {
    BusMessage reply(answer);
    if (r < 0) {
        bool missing =
            sd_bus_error_has_names(error.get(), SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
        return std::unexpected(NoSession{"no login manager: " + error.text(r), missing});
    }
    const char* path = nullptr;
    if (sd_bus_message_read(reply.get(), "o", &path) <= 0)
        return std::unexpected(NoSession{"the login manager named no session"});
    return std::string(path);
}

/// Our session's object: XDG_SESSION_ID's, else our process's, else the manager's own choice.
std::expected<std::string, NoSession> ourSession(sd_bus* bus) {
    const char* id = std::getenv("XDG_SESSION_ID");  // NOLINT(concurrency-mt-unsafe)
    if (id && *id) {
        BusError error;
        sd_bus_message* answer = nullptr;
        int r = sd_bus_call_method(bus, loginName, managerPath, managerInterface, "GetSession", error.get(),
                                   &answer, "s", id);
        auto session = sessionIn(r, error, answer);
        if (session || session.error().isMissing) return session;
    }
    BusError error;
    sd_bus_message* answer = nullptr;
    int r = sd_bus_call_method(bus, loginName, managerPath, managerInterface, "GetSessionByPID", error.get(),
                               &answer, "u", static_cast<std::uint32_t>(::getpid()));
    auto session = sessionIn(r, error, answer);
    if (session || session.error().isMissing) return session;
    return std::string(autoSession);
}

int onPropertiesChanged(sd_bus_message* message, void* context, sd_bus_error*) {
    auto& watch = *static_cast<Watch*>(context);
    const char* interface = nullptr;
    if (sd_bus_message_read(message, "s", &interface) <= 0 || std::string_view(interface) != sessionInterface)
        return 0;
    if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0) return 0;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* name = nullptr;
        if (sd_bus_message_read(message, "s", &name) <= 0) return 0;
        int locked = 0;
        if (std::string_view(name) == lockedHint && sd_bus_message_read(message, "v", "b", &locked) > 0)
            watch.set(locked != 0, locked != 0);
        else if (sd_bus_message_skip(message, "v") < 0)
            return 0;
        sd_bus_message_exit_container(message);
    }
    sd_bus_message_exit_container(message);
    // A property that changed without its value.
    if (sd_bus_message_enter_container(message, 'a', "s") <= 0) return 0;
    for (const char* name = nullptr; sd_bus_message_read(message, "s", &name) > 0;)
        if (std::string_view(name) == lockedHint) watch.readAgain = true;
    return 0;
}

/// Lock or Unlock: a request to the locker, after which the hint may have changed.
int onLockRequest(sd_bus_message*, void* context, sd_bus_error*) {
    static_cast<Watch*>(context)->readAgain = true;
    return 0;
}

/// The hint, or nothing when the manager did not answer in time; false when it has no such session.
std::optional<bool> readHint(sd_bus* bus, const std::string& session) {
    BusError error;
    int locked = 0;
    int r = sd_bus_get_property_trivial(bus, loginName, session.c_str(), sessionInterface, lockedHint,
                                        error.get(), 'b', &locked);
    if (r == -ETIMEDOUT) return std::nullopt;
    if (r < 0) {
        log("lock").warn("the login manager gives no lock state for our session: {}", error.text(r));
        return false;
    }
    return locked != 0;
}

/// Follows the session's lock until `stop` is written or the bus is lost.
BusEnded follow(sd_bus* bus, const std::string& session, Watch& watch, int stop) {
    sd_bus_slot* slots[3] = {};
    int r = sd_bus_match_signal(bus, &slots[0], loginName, session.c_str(), "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", onPropertiesChanged, &watch);
    if (r >= 0)
        r = sd_bus_match_signal(bus, &slots[1], loginName, session.c_str(), sessionInterface, "Lock",
                                onLockRequest, &watch);
    if (r >= 0)
        r = sd_bus_match_signal(bus, &slots[2], loginName, session.c_str(), sessionInterface, "Unlock",
                                onLockRequest, &watch);
    struct Slots {
        sd_bus_slot** slots;
        ~Slots() {
            for (int i = 0; i < 3; ++i) sd_bus_slot_unref(slots[i]);
        }
    } owned{slots};
    if (r < 0) return BusEnded::lost;
    // Read after the matches are in place, so that no change falls between the two.
    watch.readAgain = true;
    return processUntilStopped(
        bus, stop,
        [&] {
            if (!watch.readAgain) return true;
            watch.readAgain = false;
            auto hint = readHint(bus, session);
            // A login manager that does not answer may be showing a lock screen, but has not said so.
            watch.set(hint.value_or(true), hint.value_or(false));
            return hint.has_value();
        },
        longestPoll);
}

}  // namespace

LogindScreenLock::LogindScreenLock() : thread_([this] { run(); }) {}

LogindScreenLock::~LogindScreenLock() {
    if (!stop_.raise()) log("lock").error("could not stop the lock's watcher");
    thread_.join();
}

bool LogindScreenLock::lockNow() {
    auto bus = openSystemBus(answerTimeout);
    auto session = bus ? ourSession(bus->get()) : std::unexpected(NoSession{bus.error()});
    if (!session) {
        log("lock").warn("cannot lock the screen: {}", session.error().why);
        return false;
    }
    BusError error;
    int r = sd_bus_call_method(bus->get(), loginName, session->c_str(), sessionInterface, "Lock", error.get(),
                               nullptr, "");
    if (r < 0) {
        log("lock").warn("the login manager did not lock the screen: {}", error.text(r));
        return false;
    }
    log("lock").info("asked for the screen to be locked");
    return true;
}

void LogindScreenLock::watch(Queue& queue, std::function<void(bool locked, bool isFirst)> onChange) {
    std::lock_guard lock(watchMutex_);
    watchQueue_ = &queue;
    onChange_ = std::move(onChange);
    if (known_) queue.async([onChange = onChange_, locked = *known_] { onChange(locked, true); });
}

void LogindScreenLock::set(bool locked, bool hinted) {
    hinted_ = hinted;
    if (locked_.exchange(locked) != locked)
        log("lock").info(locked ? "the screen is locked" : "the screen is unlocked");
    std::lock_guard lock(watchMutex_);
    bool isFirst = !known_;
    if (known_ == locked) return;
    known_ = locked;
    if (watchQueue_)
        watchQueue_->async([onChange = onChange_, locked, isFirst] { onChange(locked, isFirst); });
}

void LogindScreenLock::run() {
    Watch watch{[this](bool locked, bool hinted) { set(locked, hinted); }};
    followUntilStopped(
        stop_, lookAgainAfter,
        [&]() -> std::expected<BusEnded, std::string> {
            auto bus = openSystemBus(answerTimeout);
            auto session = bus ? ourSession(bus->get()) : std::unexpected(NoSession{bus.error()});
            if (!session) return std::unexpected(session.error().why);
            return follow(bus->get(), *session, watch, stop_.fd());
        },
        [&](const std::string& why) {
            log("lock").warn("the screen counts as unlocked: {}", why);
            watch.set(false, false);
        });
}

}  // namespace mirl::platform
