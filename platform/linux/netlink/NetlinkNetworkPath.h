#pragma once
// Whether any network can be reached, from the kernel's interfaces: some interface other than
// loopback is up and running with an address that is not link-local.
//
// Threads: `start` once, from any thread; it starts a thread of this object's own, which sleeps on a
// netlink socket and looks at the interfaces again after each link or address notice. Reports are
// posted to the caller's queue, which must outlive this object: the first at once, then only changes,
// or, made with `Reports::everyChange`, a report after every burst of notices, for those who look at
// more than whether the path is usable (the tunnel's addresses). Without netlink the path counts as
// usable, reported once and logged. Destruction wakes and joins the thread;
// reports already posted still arrive.

#include <functional>
#include <thread>

#include "platform/NetworkPath.h"
#include "platform/linux/Posix.h"
#include "platform/linux/WakeSignal.h"

namespace mirl::platform {

class NetlinkNetworkPath final : public NetworkPath {
  public:
    enum class Reports { usabilityChanges, everyChange };

    explicit NetlinkNetworkPath(Reports reports = Reports::usabilityChanges) : reports_(reports) {}
    ~NetlinkNetworkPath() override;
    NetlinkNetworkPath(const NetlinkNetworkPath&) = delete;
    NetlinkNetworkPath& operator=(const NetlinkNetworkPath&) = delete;

    void start(Queue& queue, std::function<void(bool isUsable)> onChange) override;

    /// The interfaces' answer now.
    static bool isUsable();

  private:
    void watch(Queue& queue, const std::function<void(bool)>& onChange);

    Reports reports_;
    UniqueFd notices_;
    /// Written once, to wake the thread for good.
    WakeSignal stop_;
    std::thread thread_;
};

}  // namespace mirl::platform
