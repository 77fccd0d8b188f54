#pragma once
// Whether any network can be reached, from the kernel's interfaces: some interface other than
// loopback is up and running with an address that is not link-local.
//
// Threads: `start` once, from any thread; it starts a thread of this object's own, which sleeps on a
// netlink socket and looks at the interfaces again after each burst of link or address notices.
// Reports are posted to the caller's queue, which must outlive this object: the first at once, then
// one whenever the interfaces that count or their addresses changed, whether or not the answer did (a
// tunnel that comes up beside Wi-Fi, a move to another network). Notices that leave them as they were
// (an address's lifetime renewed, a link-local address) report nothing. Without netlink the path
// counts as usable, reported once and logged. Destruction wakes and joins the thread; reports already
// posted still arrive.

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/NetworkPath.h"
#include "platform/linux/Posix.h"
#include "platform/linux/WakeSignal.h"

namespace mirl::platform {

class NetlinkNetworkPath final : public NetworkPath {
  public:
    NetlinkNetworkPath() = default;
    ~NetlinkNetworkPath() override;
    NetlinkNetworkPath(const NetlinkNetworkPath&) = delete;
    NetlinkNetworkPath& operator=(const NetlinkNetworkPath&) = delete;

    void start(Queue& queue, std::function<void(bool isUsable)> onChange) override;

    /// The interfaces' answer now.
    static bool isUsable();

  private:
    /// What the answer rests on: each address that counts, as "interface address", sorted. Empty when
    /// no network can be reached; nothing when the interfaces cannot be listed.
    static std::optional<std::vector<std::string>> usableAddresses();
    void watch(Queue& queue, const std::function<void(bool)>& onChange);

    UniqueFd notices_;
    /// Written once, to wake the thread for good.
    WakeSignal stop_;
    std::thread thread_;
};

}  // namespace mirl::platform
