#pragma once
// One connection attempt of the session, with what its callbacks share. Private to the session's
// files.
//
// Threads: made on the main queue, which alone reads `target`, `others`, `isPairingCode` and
// `secret` afterwards; `videoBytes` and `pings` belong to the network queue. `isCurrent` is read on
// the network queue and cleared on the main queue when the attempt stops being the session's
// current one, so that nothing it still delivers reaches the model or the picture.

#include <atomic>
#include <memory>

#include "MirlbeamHost/viewer/Session.h"
#include "kit/link/MirlConnection.h"
#include "kit/wire/MirlNetwork.h"

namespace mirl {

struct Session::Link {
    std::shared_ptr<MirlConnection> connection;
    std::atomic<bool> isCurrent{true};

    Target target;
    std::vector<Target> others;
    bool isPairingCode = false;
    PairingSecret secret;
    /// The viewer's hello, fixed when the attempt starts.
    Hello hello;
    /// Main queue only: whether the host said hello on this link. A link speaks for the one host that
    /// did; a later hello, naming it or another, changes nothing.
    bool heardHello = false;

    // Network queue only.
    std::uint64_t videoBytes = 0;
    PhonePings pings;

    Link(Target t, std::vector<Target> o, bool code, PairingSecret s)
        : target(std::move(t)), others(std::move(o)), isPairingCode(code), secret(std::move(s)) {}
};

}  // namespace mirl
