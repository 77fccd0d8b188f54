#pragma once
// The host's server: it advertises this computer, accepts secure connections keyed by pairing
// secrets, admits one paired device at a time and acts on its messages.
//
// Threads: all state belongs to `queue()`. The public operations are called from the main thread;
// those that return something, or must be finished when they return, wait for the queue, so they
// must never be called from it. Callbacks out (`onStatus`, `onPaired`) run on the queue.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MirlbeamHost/server/PairedPhones.h"
#include "kit/base/Queue.h"
#include "kit/link/LinkPacer.h"
#include "kit/link/Listener.h"
#include "kit/link/MirlConnection.h"
#include "kit/wire/Message.h"
#include "kit/wire/MirlNetwork.h"
#include "platform/Advertiser.h"
#include "platform/Defaults.h"

namespace mirl {

class HostServer {
  public:
    /// Makes a listener for the given parameters and port, or says why the system refused.
    using ListenerFactory = std::function<std::expected<std::shared_ptr<Listener>, LinkError>(
        LinkParameters, std::uint16_t port)>;

    struct Services {
        Queue& queue;  ///< "mirlbeam.server"; every listener and connection reports here.
        ListenerFactory makeListener;
        platform::Defaults& defaults;
        platform::Advertiser& advertiser;
        /// The name people know this computer by; nothing when the system has none.
        std::function<std::optional<std::string>()> computerName;
        std::filesystem::path supportFolder;
        std::uint16_t port = MirlNetwork::port;
    };

    // Times and limits of admission.
    static constexpr std::size_t waitingLimit = 16;
    static constexpr Duration helloTime = 10s;
    static constexpr Duration closeDelay = 300ms;
    static constexpr Duration relistenDelay = 500ms;
    static constexpr int relistenLimit = 19;
    static constexpr int quietFailures = 5;  ///< Listener failures shown no text.
    static constexpr double tunnelStartRate = 2'000'000;
    static constexpr double startRate = 24'000'000;
    static constexpr double maxRate = 24'000'000;
    static constexpr std::size_t tabLimit = 100;
    /// A device ping answered behind more video than this is worth a log line.
    static constexpr std::int64_t echoWarningBytes = 300'000;

    explicit HostServer(Services services);
    ~HostServer();
    HostServer(const HostServer&) = delete;
    HostServer& operator=(const HostServer&) = delete;

    /// Every status line: the idle text, "Connected to ...", or an error. On the queue.
    std::function<void(const std::string&)> onStatus;
    /// The name of a device that has just paired. On the queue.
    std::function<void(const std::string&)> onPaired;

    /// Loads or creates the paired-device store, then listens unless sharing is off. Fails with a
    /// sentence; the caller shows "Could not start: " and it.
    std::expected<void, std::string> start();
    /// Switches sharing on or off, and waits until the listener follows.
    void setSharing(bool on);
    /// The secret of the pairing window that is open now, or nothing when it closed.
    void offer(std::optional<PairingSecret> secret);
    /// Forgets a paired device: its key leaves the listener and its connection ends at once.
    void forget(const std::string& deviceID);
    void setAwayStatus(AwayStatus status);
    /// Ends the admitted device's connection without a word.
    void disconnect();
    /// Stops listening and ends what the device is doing; the process is about to end.
    void stop();

    // Readers; each waits for the queue.
    std::vector<PairedPhone> pairedPhones();
    std::optional<std::string> hostID();

    Queue& queue() { return queue_; }

  private:
    // Listening.
    std::expected<void, LinkError> startListening();
    void relisten();
    void listenerStateChanged(Listener::State state, const std::optional<LinkError>& error);
    void scheduleRelisten();
    std::vector<PairingSecret> keyList() const;
    void advertise();

    // Admission.
    void connectionAccepted(std::shared_ptr<Transport> transport);
    void greet(const std::shared_ptr<MirlConnection>& connection);
    void messageArrived(const Message& message, const std::shared_ptr<MirlConnection>& from);
    void helloReceived(const Hello& hello, const std::shared_ptr<MirlConnection>& from);
    void helloTimedOut(const std::shared_ptr<MirlConnection>& connection);
    void admit(const std::shared_ptr<MirlConnection>& connection, const Hello& hello,
               const std::string& deviceID);
    void refuse(const std::shared_ptr<MirlConnection>& connection, const std::string& reason);
    void deviceConnected(const std::shared_ptr<MirlConnection>& connection, const std::string& name,
                         const std::string& deviceID);
    void connectionClosed(const std::shared_ptr<MirlConnection>& connection,
                          const std::optional<LinkError>& error);
    /// Cancels the connection after `closeDelay`, keeping it until its close report.
    void cancelLater(const std::shared_ptr<MirlConnection>& connection);
    /// Cancels the connection now, keeping it until its close report.
    void letGo(const std::shared_ptr<MirlConnection>& connection);
    Hello ownHello() const;

    // Dispatch.
    void handleClientMessage(const Message& message);
    void pingArrived(std::uint32_t id);

    // Shared steps.
    void reset();
    std::string statusText() const;
    bool isPaused() const;
    void report(const std::string& status);

    Queue& queue_;
    Services services_;
    Lifetime lifetime_;

    std::shared_ptr<Listener> listener_;
    std::shared_ptr<MirlConnection> client_;
    /// Set from the moment sharing goes off or the device is forgotten: its connection lingers until
    /// it closes, but nothing it says is acted on any more.
    bool clientMuted_ = false;
    std::deque<std::shared_ptr<MirlConnection>> silent_;
    /// Refused, replaced or dropped connections, held until their close report.
    std::set<std::shared_ptr<MirlConnection>> leaving_;
    std::optional<std::string> clientID_;
    std::optional<PairedPhones> phones_;
    std::optional<PairingSecret> offered_;
    int relistenAttempts_ = 0;
    std::string clientName_ = "iPhone";
    std::int64_t openRequest_ = 0;
    std::vector<AppInfo> tabs_;
    LinkPacer pacer_{startRate, maxRate};
    std::optional<AwayStatus> awayStatus_;
    bool curtainIsUp_ = false;
};

}  // namespace mirl
