#include "platform/linux/netlink/NetlinkNetworkPath.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

#include "kit/base/Log.h"
#include "kit/link/RouteNotices.h"

namespace mirl::platform {
namespace {

spdlog::logger& logger() {
    return log("network");
}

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
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        // ENOBUFS: notices were lost, which a fresh look makes up for.
        if (n < 0 && (errno == EINTR || errno == ENOBUFS)) continue;
        if (n <= 0) return;
    }
}

}  // namespace

NetlinkNetworkPath::~NetlinkNetworkPath() {
    if (!thread_.joinable()) return;
    if (!stop_.raise()) logger().error("cannot stop the network watch");
    thread_.join();
}

void NetlinkNetworkPath::start(Queue& queue, std::function<void(bool isUsable)> onChange) {
    if (thread_.joinable()) return;
    notices_.reset(openRouteNotices());
    if (!notices_ || !stop_) {
        logger().warn("cannot watch the network ({}); counting it as usable", describeError(errno));
        queue.async([onChange = std::move(onChange)] { onChange(true); });
        return;
    }
    thread_ = std::thread([this, &queue, onChange = std::move(onChange)] { watch(queue, onChange); });
}

void NetlinkNetworkPath::watch(Queue& queue, const std::function<void(bool)>& onChange) {
    bool usable = isUsable();
    queue.async([onChange, usable] { onChange(usable); });
    std::array<pollfd, 2> waits{pollfd{notices_.get(), POLLIN, 0}, pollfd{stop_.fd(), POLLIN, 0}};
    for (;;) {
        if (::poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) continue;
            logger().error("the network watch stopped: {}", describeError(errno));
            return;
        }
        if (waits[1].revents != 0) return;
        if (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            logger().error("the network watch lost its socket");
            return;
        }
        drain(notices_.get());
        bool now = isUsable();
        if (now != usable) logger().info("the network is {}", now ? "usable" : "not usable");
        if (now != usable || reports_ == Reports::everyChange)
            queue.async([onChange, now] { onChange(now); });
        usable = now;
    }
}

bool NetlinkNetworkPath::isUsable() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return true;  // Cannot tell: do not hold the viewer back for it.
    bool usable = false;
    for (auto* entry = list; entry && !usable; entry = entry->ifa_next) {
        if (!entry->ifa_addr ||
            (entry->ifa_addr->sa_family != AF_INET && entry->ifa_addr->sa_family != AF_INET6))
            continue;
        constexpr unsigned wanted = IFF_UP | IFF_RUNNING;
        usable = (entry->ifa_flags & wanted) == wanted && (entry->ifa_flags & IFF_LOOPBACK) == 0 &&
                 !isLinkLocal(entry->ifa_addr);
    }
    ::freeifaddrs(list);
    return usable;
}

}  // namespace mirl::platform
