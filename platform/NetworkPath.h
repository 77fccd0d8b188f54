#pragma once
// Whether this computer can reach a network at all: some interface other than loopback is up and
// has an address that is not link-local.
//
// Threads: `start` once, from any thread; reports arrive on `queue`. The kernel's address and link
// notices trigger a new look, so nothing polls. Without a way to watch, the path counts as usable and
// is reported once.
//
// A report comes whenever the path changes, not only its answer: a tunnel's address that comes up
// beside Wi-Fi, or a move to another network, is reported while the network stays usable, so that
// whoever looks at more than the answer (the tunnel's addresses, the hosts it can reach) looks again.

#include <functional>

#include "kit/base/Queue.h"

namespace mirl::platform {

class NetworkPath {
  public:
    virtual ~NetworkPath() = default;
    /// Reports the state once soon after starting, then after each change of the path.
    virtual void start(Queue& queue, std::function<void(bool isUsable)> onChange) = 0;
};

}  // namespace mirl::platform
