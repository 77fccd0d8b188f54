#include "platform/linux/dbus/SdBus.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "platform/linux/Posix.h"

namespace mirl::platform {
namespace {

constexpr const char* defaultSystemBus = "unix:path=/run/dbus/system_bus_socket";

std::uint64_t microseconds(std::chrono::steady_clock::duration duration) {
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count()));
}

/// Milliseconds until the bus's next timer, at most `longest`.
int pollTimeout(sd_bus* bus, std::chrono::milliseconds longest) {
    std::uint64_t at = 0;
    if (sd_bus_get_timeout(bus, &at) < 0 || at == UINT64_MAX) return int(longest.count());
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    auto nowMicroseconds = std::uint64_t(now.tv_sec) * 1'000'000 + std::uint64_t(now.tv_nsec) / 1'000;
    auto left = at > nowMicroseconds ? (at - nowMicroseconds + 999) / 1'000 : 0;
    return int(std::min<std::uint64_t>(left, std::uint64_t(longest.count())));
}

}  // namespace

BusEnded processUntilStopped(sd_bus* bus, int stop, const std::function<bool()>& eachTurn,
                             std::chrono::milliseconds longestPoll) {
    for (;;) {
        if (!eachTurn()) return BusEnded::lost;
        int r = sd_bus_process(bus, nullptr);
        if (r < 0) return BusEnded::lost;
        if (r > 0) continue;
        pollfd entries[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                             {stop, POLLIN, 0}};
        if (::poll(entries, 2, pollTimeout(bus, longestPoll)) < 0 && errno != EINTR) return BusEnded::lost;
        if (entries[1].revents != 0) return BusEnded::stopped;
    }
}

void followUntilStopped(const WakeSignal& stop, std::chrono::milliseconds lookAgainAfter,
                        const std::function<std::expected<BusEnded, std::string>()>& follow,
                        const std::function<void(const std::string& why)>& onAbsent) {
    bool reported = false;
    for (;;) {
        auto ended = follow();
        if (ended) {
            reported = false;
            if (*ended == BusEnded::stopped) return;
        } else if (!reported) {
            onAbsent(ended.error());
            reported = true;
        }
        if (stop.wait(lookAgainAfter)) return;
    }
}

std::string BusError::text(int code) const {
    if (sd_bus_error_is_set(&error_)) return error_.message ? error_.message : error_.name;
    return describeError(code < 0 ? -code : code);
}

std::expected<Bus, std::string> openBus(const std::string& address, std::chrono::milliseconds timeout) {
    sd_bus* made = nullptr;
    if (int r = sd_bus_new(&made); r < 0) return std::unexpected(describeError(-r));
    Bus bus(made);
    if (int r = sd_bus_set_address(bus.get(), address.c_str()); r < 0)
        return std::unexpected(describeError(-r));
    sd_bus_set_bus_client(bus.get(), 1);
    sd_bus_set_method_call_timeout(bus.get(), microseconds(timeout));
    if (int r = sd_bus_start(bus.get()); r < 0) return std::unexpected("no bus: " + describeError(-r));

    // Waiting for the greeting ourselves bounds it: sd-bus would wait for it without a limit.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int ready = sd_bus_is_ready(bus.get());
        if (ready > 0) return bus;
        if (ready < 0) return std::unexpected("the bus failed: " + describeError(-ready));
        int processed = sd_bus_process(bus.get(), nullptr);
        if (processed < 0) return std::unexpected("the bus failed: " + describeError(-processed));
        if (processed > 0) continue;
        auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return std::unexpected(std::string("the bus did not answer"));
        if (int r = sd_bus_wait(bus.get(), microseconds(left)); r < 0 && r != -EINTR)
            return std::unexpected("the bus failed: " + describeError(-r));
    }
}

std::expected<Bus, std::string> openSystemBus(std::chrono::milliseconds timeout) {
    // The same address as sd_bus_open_system's, which would send its greeting with the library's
    // long default timeout before this one could be set.
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");  // NOLINT(concurrency-mt-unsafe)
    auto bus = openBus(address && *address ? address : defaultSystemBus, timeout);
    if (!bus) return std::unexpected("the system bus: " + bus.error());
    return bus;
}

std::expected<Bus, std::string> openSessionBus(std::chrono::milliseconds timeout) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");  // NOLINT(concurrency-mt-unsafe)
    if (!address || !*address) return std::unexpected(std::string("no session bus"));
    auto bus = openBus(address, timeout);
    if (!bus) return std::unexpected("the session bus: " + bus.error());
    return bus;
}

}  // namespace mirl::platform
