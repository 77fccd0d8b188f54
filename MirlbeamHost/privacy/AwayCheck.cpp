/*
 * Answers whether this computer can be reached and used from away, and keeps the latest answer on
 * the main queue. Network reports, lock changes and direct calls all end in `refresh`, which
 * gathers the main queue's facts and hands them to the away queue. There `evaluate` asks the tools
 * or the desktop, builds the list of problems and passes both results back to `publish`. Members
 * are touched on the main queue only; the away queue works on copies of the services and facts, so
 * a slow tool never holds up the main queue.
 */
#include "MirlbeamHost/privacy/AwayCheck.h"

#include <algorithm>
#include <utility>

#include "kit/base/Log.h"

#ifndef MIRLBEAM_TUNNEL_DOWNLOAD_PAGE
#error "the build names the tunnel's download page"
#endif

namespace mirl {
namespace {

constexpr int secondsPerMinute = 60;

// `blocksNow` is true only for what prevents a visit at this moment, the tunnel and a locked
// session; the others warn of what may happen later.
AwayStatus::Problem problem(const char* id, std::string title, std::string advice, bool blocksNow) {
    return {Text(id), Text(std::move(title)), Text(std::move(advice)), blocksNow};
}

}  // namespace

// Takes the earlier of the two idle triggers, adds the lock delay and rounds down to minutes.
// Display off after 10 minutes, screen saver after 300 seconds and a delay of 5 give min(600, 300)
// + 5 = 305 seconds, so 5 minutes.
int AwayCheck::Locking::minutesUntilLock() const {
    int idle = 0;
    // Zero means never, so it must not win the minimum; `idle` stays 0 only when neither trigger
    // is set.
    for (int seconds : {displayOff * secondsPerMinute, screenSaver})
        if (seconds > 0) idle = idle > 0 ? std::min(idle, seconds) : seconds;
    int total = idle + delay.value_or(0);
    return total < secondsPerMinute ? 1 : total / secondsPerMinute;
}

const std::string& AwayCheck::tailscaleDownloadPage() {
    static const std::string page = MIRLBEAM_TUNNEL_DOWNLOAD_PAGE;
    return page;
}

AwayCheck::AwayCheck(Services services) : s_(std::move(services)) {}

// The lock's reports come on the main queue, the network's on the away queue, so the latter must
// hop before they may start a check.
void AwayCheck::start() {
    MIRL_ASSERT_ON(s_.main);
    s_.screenLock.watch(s_.main,
                        lifetime_([this](bool locked, bool isFirst) { lockReported(locked, isFirst); }));
    auto refreshLater = lifetime_([this] { refresh(); });
    // Captures the queue and the guarded call rather than `this`, as this lambda runs off the main
    // queue, where the check may not be touched.
    s_.network.start(s_.away, [&main = s_.main, refreshLater](bool) { main.async(refreshLater); });
}

void AwayCheck::lockReported(bool locked, bool isFirst) {
    if (!isFirst) return lockChanged(locked);
    // What the lock was when we began to follow it: no unlock, but the checks must know it.
    isLocked_ = locked;
    refresh();
}

// The new state is stored first, so that `onUnlock` already sees `isLocked()` as false.
void AwayCheck::lockChanged(bool locked) {
    isLocked_ = locked;
    if (!locked && onUnlock) onUnlock();
    refresh();
}

void AwayCheck::refresh() {
    MIRL_ASSERT_ON(s_.main);
    // Read here because the tunnel's app may be asked on the main queue only; the check then
    // judges by this snapshot, even if the lock changes while it waits. That change queues a check
    // of its own.
    Known known{isLocked_, s_.tunnelApp.hasTailscaleApp(), s_.loginItem.isEnabled()};
    auto publishLater =
        lifetime_([this](const Locking& locking, const AwayStatus& status) { publish(locking, status); });
    // The job holds its own copy of the services and no `this`, so it can run on after the check
    // is gone; only `publishLater` leads back to it.
    s_.away.async([services = s_, known, publishLater] {
        evaluate(services, known, [&main = services.main, publishLater](Locking locking, AwayStatus status) {
            main.async([publishLater, locking, status = std::move(status)]() mutable {
                publishLater(locking, status);
            });
        });
    });
}

void AwayCheck::evaluate(const Services& services, const Known& known,
                         const std::function<void(Locking, AwayStatus)>& done) {
    auto locking = readLocking(services);
    // A delay of 0 is still a delay: it locks at once. Only an empty one, or no idle trigger at
    // all, means that idling never locks.
    bool locksWhenIdle = locking.delay && (locking.screenSaver > 0 || locking.displayOff > 0);
    done(locking, makeStatus(services, known, locksWhenIdle));
}

void AwayCheck::publish(const Locking& locking, const AwayStatus& status) {
    // Stored before the comparison, since the times can change while the problems stay the same: a
    // display sleep moved from 10 to 5 minutes calls no `onChange`, yet `locking()` must show it.
    locking_ = locking;
    // An empty `status_` equals no status, so the first result always gets through.
    if (status_ == status) return;
    status_ = status;
    log("away").info("{} problem(s) for a visit from away", status.problems.size());
    if (onChange) onChange(status);
}

AwayCheck::Locking AwayCheck::readLocking(const Services& services) {
    // The desktop answers for each tool that is not there, and always for the screen saver's idle
    // time, which the desktop keeps.
    auto desktop = services.idleLocking.read();
    Locking locking{desktop.lockDelay, desktop.displayOffMinutes, desktop.screenSaverSeconds};
    // Once the tool has answered, its word replaces the desktop's, even when no delay can be read
    // from it: the result is then empty, which counts as never locking.
    if (auto status = services.run(away::screenLockTool, {"-screenLock", "status"}, away::Errors::withOutput))
        locking.delay = away::lockDelayIn(*status);
    if (auto settings = services.run(away::powerTool, {"-g"}, away::Errors::dropped))
        locking.displayOff = away::displaySleepIn(*settings);
    return locking;
}

// Problems are added in a fixed order, which keeps two checks with the same findings equal, so
// that `publish` can tell a real change.
AwayStatus AwayCheck::makeStatus(const Services& services, const Known& known, bool locksWhenIdle) {
    AwayStatus status;
    for (auto& address : services.addresses()) status.addresses.emplace_back(std::move(address));
    status.hasTailscaleApp = known.hasTailscaleApp;
    auto& problems = status.problems;
    // Having no tunnel address is the problem; the app's presence only picks the advice. Both
    // cases share one id.
    if (status.addresses.empty()) {
        if (known.hasTailscaleApp)
            problems.push_back(problem("tailscale", "Tailscale is off on the Mac",
                                       "Open Tailscale on the Mac, sign in and connect it.", true));
        else
            problems.push_back(problem("tailscale", "Tailscale isn't on the Mac",
                                       "Install it on the Mac from " + tailscaleDownloadPage() +
                                           ", and sign in with the same account as on your iPhone or iPad.",
                                       true));
    }
    if (known.isLocked)
        problems.push_back(problem("locked", "The Mac is locked",
                                   "Its windows can't be used until someone unlocks it there.", true));
    if (locksWhenIdle)
        problems.push_back(problem("autolock", "The Mac locks when nobody uses it",
                                   "Mirlbeam can't use a locked Mac. It stays unlocked while a device is "
                                   "connected, but not before. On the Mac, Mirlbeam's menu shows what to "
                                   "change, under Away from Home.",
                                   false));
    if (!known.opensAtLogin)
        problems.push_back(problem("login", "Mirlbeam doesn't open at login",
                                   "After a restart it stays closed. Turn on Open at Login in Mirlbeam's "
                                   "settings on the Mac.",
                                   false));
    auto disk = services.run(away::diskTool, {"status"}, away::Errors::dropped);
    // The desktop is asked only when the tool gave no answer at all; an answer without the
    // expected phrase counts as not encrypted.
    bool encrypted = disk ? away::diskEncryptionIn(*disk) : services.disk.restartNeedsPassword();
    // At most one of these two is reported. On an encrypted disk a restart waits for a person
    // anyway, so the power settings are not even read.
    if (encrypted) {
        problems.push_back(problem("filevault", "A restart needs someone at the Mac",
                                   "FileVault protects the disk, so after a restart or power cut the Mac "
                                   "waits for your password, typed on the Mac.",
                                   false));
    } else if (auto power = services.run(away::powerTool, {"-g", "custom"}, away::Errors::dropped);
               power && away::autoRestartOffIn(*power)) {
        // Where the tool is missing, whether the computer starts again after a power cut can't be read.
        problems.push_back(problem("power", "The Mac stays off after a power cut",
                                   "In System Settings, Energy, turn on Start up automatically after a "
                                   "power failure.",
                                   false));
    }
    return status;
}

}  // namespace mirl
