#include "kit/link/PathWatch.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "kit/link/RouteNotices.h"

namespace mirl {

PathWatch::PathWatch(asio::io_context& context, asio::ip::address local, std::function<void(bool)> onChange)
    : socket_(context), local_(std::move(local)), onChange_(std::move(onChange)) {
    int fd = openRouteNotices();
    if (fd < 0) return;
    socket_.assign(fd);
    usable_ = isUsable(local_);
    read();
}

void PathWatch::read() {
    socket_.async_read_some(asio::buffer(buffer_),
                            lifetime_([this](const std::error_code& error, std::size_t) {
                                if (error == asio::error::operation_aborted) return;
                                // Any notice may change the answer; what it says does not matter, only the
                                // state it leaves.
                                bool now = isUsable(local_);
                                // The next read is asked for first: the report may end the watch, whose
                                // socket then cancels it.
                                if (!error) read();
                                if (now != usable_) {
                                    usable_ = now;
                                    onChange_(now);
                                }
                            }));
}

bool PathWatch::isUsable(const asio::ip::address& local) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return true;  // Cannot tell: do not end a connection for it.
    bool usable = false;
    for (auto* entry = list; entry && !usable; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_RUNNING) == 0)
            continue;
        if (local.is_v4() && entry->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            usable = std::memcmp(&in->sin_addr, local.to_v4().to_bytes().data(), 4) == 0;
        } else if (local.is_v6() && entry->ifa_addr->sa_family == AF_INET6) {
            const auto* in = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            usable = std::memcmp(&in->sin6_addr, local.to_v6().to_bytes().data(), 16) == 0;
        }
    }
    ::freeifaddrs(list);
    return usable;
}

}  // namespace mirl
