#pragma once
// A host played by a test, for the viewer's side of the link: it listens on the host's port with one
// pairing secret, answers a viewer's hello as a host does (its own hello and a list of one window),
// and then sends whatever the test tells it, message or not. It records what the viewer sends and,
// like a host, does not echo the viewer's pings.
//
// Threads: the link runs on the host's own queue; the methods are for the test's thread, and the
// waiting ones block it. One viewer at a time: a new connection replaces the one before.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/base/AsioQueue.h"
#include "kit/link/PairingSecret.h"
#include "kit/wire/Message.h"

namespace mirl {
class MirlConnection;
class MirlListener;
}  // namespace mirl

namespace mirl::desktop {

class HostileHost {
  public:
    static constexpr const char* name = "Hostile Host";
    /// The one window it lists.
    static constexpr std::uint32_t windowID = 7;
    static constexpr const char* windowTitle = "Harmless";

    /// Listens at once; throws when the port is taken.
    explicit HostileHost(PairingSecret secret, std::uint16_t port = 47800);
    ~HostileHost();
    HostileHost(const HostileHost&) = delete;
    HostileHost& operator=(const HostileHost&) = delete;

    const PairingSecret& secret() const { return secret_; }
    /// Waits until a viewer has said hello on the current connection.
    bool waitForViewer(Duration timeout);
    /// Waits until the viewer sent a message for which `done` holds, since `from` (a count of
    /// messages received on any connection).
    bool waitFor(const std::function<bool(const Message&)>& done, std::size_t from, Duration timeout);
    std::size_t receivedCount() const;
    bool connected() const;

    void send(const Message& message);
    void sendFrame(Bytes frame);
    /// Ends the current connection, as a host that goes away.
    void drop();

  private:
    void accepted(std::shared_ptr<MirlConnection> connection);

    PairingSecret secret_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> received_;
    bool greeted_ = false;
    bool connected_ = false;
    AsioQueue queue_;
    std::shared_ptr<MirlListener> listener_;
    std::shared_ptr<MirlConnection> connection_;  ///< On the queue.
};

}  // namespace mirl::desktop
