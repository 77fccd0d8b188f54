#pragma once
// Whether a paired device can use this computer from away: whether the tunnel reaches it, whether it
// is unlocked and stays so, and whether it comes back with this program after a restart. Each check
// sums that up as an `AwayStatus` with its problems in a fixed order, and every change is reported.
// It also follows the screen lock and says when the session is unlocked.
//
// Threads: made, started, refreshed and read on the main queue, where both callbacks run. A check runs
// on the away queue, one after the other and never merged, and asks the system's tools, and where a
// tool is missing, as it is here, the desktop the same question; its result comes back to the main
// queue, and is dropped when the check is gone by then. Network changes and lock changes each start a
// check.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MirlbeamHost/privacy/AwayCommands.h"
#include "kit/base/Queue.h"
#include "kit/wire/AwayStatus.h"
#include "platform/DiskEncryption.h"
#include "platform/IdleLocking.h"
#include "platform/LoginItem.h"
#include "platform/NetworkPath.h"
#include "platform/ScreenLock.h"
#include "platform/TunnelApp.h"

namespace mirl {

class AwayCheck {
  public:
    /// How the computer locks itself when idle, as the last check read it.
    struct Locking {
        std::optional<int> delay;  ///< seconds from idle to the lock; 0 at once; nothing when it never locks
        int displayOff = 0;        ///< idle minutes before the display sleeps; 0 for never
        int screenSaver = 0;       ///< idle seconds before the screen saver starts; 0 for never
        /// How long an idle computer stays usable, in whole minutes, at least 1.
        int minutesUntilLock() const;
        bool operator==(const Locking&) const = default;
    };

    using Run = std::function<std::optional<std::string>(
        const std::string& path, const std::vector<std::string>& arguments, away::Errors errors)>;

    struct Services {
        Queue& main;
        /// "mirlbeam.away": the checks, their tools and the network's reports.
        Queue& away;
        platform::ScreenLock& screenLock;
        platform::NetworkPath& network;
        platform::IdleLocking& idleLocking;
        platform::LoginItem& loginItem;
        /// Asked on the away queue.
        platform::DiskEncryption& disk;
        /// Asked on the main queue.
        platform::TunnelApp& tunnelApp;
        /// This computer's tunnel addresses; on the away queue.
        std::function<std::vector<std::string>()> addresses;
        /// Runs a tool on the away queue: `away::runCommand` but in tests.
        Run run = [](const std::string& path, const std::vector<std::string>& arguments,
                     away::Errors errors) { return away::runCommand(path, arguments, errors); };
    };

    explicit AwayCheck(Services services);
    AwayCheck(const AwayCheck&) = delete;
    AwayCheck& operator=(const AwayCheck&) = delete;

    /// Called when a new status differs from the last one, and for the first.
    std::function<void(const AwayStatus&)> onChange;
    /// Called when the session's screen is unlocked, before the check that the unlock starts.
    std::function<void()> onUnlock;

    /// Follows the lock and the network from now on; the network's first report makes the first check.
    void start();
    /// Queues one complete check behind those already queued.
    void refresh();

    /// Nothing until the first check has finished.
    const std::optional<AwayStatus>& status() const { return status_; }
    const Locking& locking() const { return locking_; }
    bool isLocked() const { return isLocked_; }

    /// Where the tunnel's app can be downloaded: a setting of the build.
    static const std::string& tailscaleDownloadPage();

  private:
    /// What the main queue knows when a check starts.
    struct Known {
        bool isLocked = false;
        bool hasTailscaleApp = false;
        bool opensAtLogin = false;
    };

    void lockReported(bool locked, bool isFirst);
    void lockChanged(bool locked);
    void publish(const Locking& locking, const AwayStatus& status);
    /// On the away queue, with nothing of the check's own but its services.
    static void evaluate(const Services& services, const Known& known,
                         const std::function<void(Locking, AwayStatus)>& done);
    static Locking readLocking(const Services& services);
    static AwayStatus makeStatus(const Services& services, const Known& known, bool locksWhenIdle);

    Services s_;
    std::optional<AwayStatus> status_;
    bool isLocked_ = false;
    Locking locking_;
    Lifetime lifetime_;
};

}  // namespace mirl
