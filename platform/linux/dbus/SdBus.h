#pragma once
// Owners for sd-bus objects, and connections to a bus that give up quickly instead of waiting for a
// bus that does not answer.

#include <systemd/sd-bus.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/linux/WakeSignal.h"

namespace mirl::platform {

struct BusClose {
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;

struct BusMessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusMessage = std::unique_ptr<sd_bus_message, BusMessageUnref>;

/// The error that a call fills in, freed with it.
class BusError {
  public:
    BusError() = default;
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() { sd_bus_error_free(&error_); }

    sd_bus_error* get() { return &error_; }
    /// The bus's message for the failed call, else the system's text for `code`.
    std::string text(int code) const;

  private:
    sd_bus_error error_{};  // SD_BUS_ERROR_NULL, without its C compound literal.
};

/// A client of the bus at `address`, greeted and ready; each call on it waits at most `timeout`. The
/// error says why there is none: no bus, or one that did not answer within `timeout`.
std::expected<Bus, std::string> openBus(const std::string& address, std::chrono::milliseconds timeout);
/// `openBus` for the system bus.
std::expected<Bus, std::string> openSystemBus(std::chrono::milliseconds timeout);
/// `openBus` for this session's bus, from `DBUS_SESSION_BUS_ADDRESS`.
std::expected<Bus, std::string> openSessionBus(std::chrono::milliseconds timeout);

/// Why `processUntilStopped` returned.
enum class BusEnded { stopped, lost };
/// Dispatches `bus`'s messages to its handlers on the calling thread until `stop` (a descriptor) is
/// readable, or the bus is lost, or `eachTurn` returns false (lost). `eachTurn` runs before every
/// turn, so that a handler may leave work for it. Sleeps at most `longestPoll` between looks at the
/// bus's own timers.
BusEnded processUntilStopped(sd_bus* bus, int stop, const std::function<bool()>& eachTurn,
                             std::chrono::milliseconds longestPoll);

/// Follows a service on a bus, on the calling thread, until `stop` is raised. `follow` connects and
/// follows until the bus is lost or `stop` is raised; when it cannot connect, its error says why, and
/// `onAbsent` hears that once for each run of failed tries. Waits `lookAgainAfter` between two tries.
void followUntilStopped(const WakeSignal& stop, std::chrono::milliseconds lookAgainAfter,
                        const std::function<std::expected<BusEnded, std::string>()>& follow,
                        const std::function<void(const std::string& why)>& onAbsent);

}  // namespace mirl::platform
