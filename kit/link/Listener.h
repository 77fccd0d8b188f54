#pragma once
// What a host needs of a listener: connections that have not shaken hands yet, and its state.
// `MirlListener` is the real one; tests script a fake.
//
// Threads: made, started, cancelled and reporting on its owner's queue.

#include <functional>
#include <memory>
#include <optional>

#include "kit/link/LinkError.h"
#include "kit/link/Transport.h"

namespace mirl {

class Listener {
  public:
    enum class State { setup, ready, failed, cancelled };

    virtual ~Listener() = default;
    /// Each accepted connection, to be wrapped in a `MirlConnection` and started.
    std::function<void(std::shared_ptr<Transport>)> onConnection;
    std::function<void(State, const std::optional<LinkError>&)> onState;

    virtual void start() = 0;
    /// Stops accepting; connections accepted already are not touched.
    virtual void cancel() = 0;
};

}  // namespace mirl
