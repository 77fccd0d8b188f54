/*
 * Watches for network changes by comparing snapshots rather than by interpreting notices. `start`
 * opens the notice socket and hands it to a thread running `watch`, which posts a first answer,
 * then sleeps in `poll`. A notice makes it empty the socket, list the addresses again and post an
 * answer if the list differs. `isUsable` takes the same kind of snapshot without needing the
 * thread.
 */
#include "platform/linux/netlink/NetlinkNetworkPath.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "kit/base/Log.h"
#include "kit/link/RouteNotices.h"

namespace mirl::platform {
namespace {

spdlog::logger& logger() {
    return log("network");
}

// Expects an IPv4 or IPv6 address: any other family would be read as IPv6, so `usableAddresses`
// filters families first.
bool isLinkLocal(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        auto host = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        return (host >> 16) == 0xA9FE;  // 169.254.0.0/16
    }
    const auto& bytes = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr;
    return bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;  // fe80::/10
}

/// Reads every notice that waits; what they say does not matter, only the state they leave.
void drain(int fd) {
    std::array<char, 8192> buffer{};
    for (;;) {
        // The loop ends only when `recv` returns nothing or fails, so the socket must not block:
        // otherwise the thread would wait here, where `stop_` cannot wake it.
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        // ENOBUFS: notices were lost, which a fresh look makes up for.
        if (n < 0 && (errno == EINTR || errno == ENOBUFS)) continue;
        if (n <= 0) return;
    }
}

}  // namespace

// The thread uses this object's members, so it has to be joined before they go.
NetlinkNetworkPath::~NetlinkNetworkPath() {
    if (!thread_.joinable()) return;
    if (!stop_.raise()) logger().error("cannot stop the network watch");
    thread_.join();
}

void NetlinkNetworkPath::start(Queue& queue, std::function<void(bool isUsable)> onChange) {
    // A second call while the thread is held does nothing, and its callback is dropped.
    if (thread_.joinable()) return;
    // Opened before the first look at the interfaces, so that a change made in between waits as a
    // notice instead of being missed.
    notices_.reset(openRouteNotices());
    if (!notices_ || !stop_) {
        logger().warn("cannot watch the network ({}); counting it as usable", describeError(errno));
        queue.async([onChange = std::move(onChange)] { onChange(true); });
        return;
    }
    thread_ = std::thread([this, &queue, onChange = std::move(onChange)] { watch(queue, onChange); });
}

void NetlinkNetworkPath::watch(Queue& queue, const std::function<void(bool)>& onChange) {
    // Interfaces that cannot be listed count as usable, as a path that cannot be watched does.
    auto seen = usableAddresses();
    bool usable = !seen || !seen->empty();
    // Each posted task carries its own copy of the callback, since it may run after this thread
    // has ended.
    queue.async([onChange, usable] { onChange(usable); });
    std::array<pollfd, 2> waits{pollfd{notices_.get(), POLLIN, 0}, pollfd{stop_.fd(), POLLIN, 0}};
    for (;;) {
        if (::poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) continue;
            logger().error("the network watch stopped: {}", describeError(errno));
            return;
        }
        // Looked at before the notices, so a steady stream of them cannot delay destruction.
        if (waits[1].revents != 0) return;
        if (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            logger().error("the network watch lost its socket");
            return;
        }
        drain(notices_.get());
        auto now = usableAddresses();
        if (now == seen) continue;
        bool nowUsable = !now || !now->empty();
        if (nowUsable != usable) logger().info("the network is {}", nowUsable ? "usable" : "not usable");
        queue.async([onChange, nowUsable] { onChange(nowUsable); });
        seen = std::move(now);
        usable = nowUsable;
    }
}

bool NetlinkNetworkPath::isUsable() {
    auto addresses = usableAddresses();
    return !addresses || !addresses->empty();  // Cannot tell: do not hold the viewer back for it.
}

std::optional<std::vector<std::string>> NetlinkNetworkPath::usableAddresses() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::vector<std::string> addresses;
    for (auto* entry = list; entry; entry = entry->ifa_next) {
        const sockaddr* address = entry->ifa_addr;
        // An interface without an address is listed with a null pointer here.
        if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6)) continue;
        constexpr unsigned wanted = IFF_UP | IFF_RUNNING;
        if ((entry->ifa_flags & wanted) != wanted || (entry->ifa_flags & IFF_LOOPBACK) != 0 ||
            isLinkLocal(address))
            continue;
        std::array<char, INET6_ADDRSTRLEN> text{};
        const void* bytes =
            address->sa_family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                : &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (!::inet_ntop(address->sa_family, bytes, text.data(), text.size())) continue;
        addresses.push_back(std::string(entry->ifa_name) + " " + text.data());
    }
    ::freeifaddrs(list);
    // The system promises no order, and a mere reshuffle would otherwise look like a change to
    // `watch`.
    std::sort(addresses.begin(), addresses.end());
    return addresses;
}

}  // namespace mirl::platform
