// The server object: its operations for the shell, and the steps that every part of it shares.

#include "MirlbeamHost/server/HostServer.h"

#include "kit/base/Log.h"

namespace mirl {
namespace {

spdlog::logger& serverLog() {
    return log("server");
}

}  // namespace

HostServer::HostServer(Services services)
    : queue_(services.queue),
      services_(std::move(services)),
      catalogue_(services_.windows, services_.apps, services_.own,
                 [this](Duration wait) {
                     if (!stopping_) services_.sleep(wait);
                 }),
      fitter_({services_.fitterQueue, services_.windows, services_.displays, services_.defaults,
               services_.sleep, services_.makeQueue}),
      input_(std::make_unique<InputInjector>(services_.input)),
      display_(services_.displaySleep) {}

HostServer::~HostServer() {
    // A terminal's watches belong to the queue; once it has stopped, no thread is left to race.
    if (terminals_) queue_.sync([this] { terminals_.reset(); });
}

std::expected<void, std::string> HostServer::start() {
    auto phones = PairedPhones::open(services_.supportFolder);
    if (!phones) return std::unexpected(phones.error());
    // Under XWayland windows can't be captured or worked, and the screen can't be covered either: its
    // apps would show and take the person's input under the covers. Asked once, before the input
    // queue has work, as the answer does not change while the session lasts.
    bool mayCapture = services_.capturer.isAllowed();
    bool mayWork = services_.input.poster.isAllowed();
    bool canCover = mayCapture && mayWork;
    catalogue_.setPermissions(mayCapture, mayWork);
    fitter_.setMayWorkWindows(mayWork);
    std::expected<void, std::string> result;
    queue_.sync([&] {
        canCover_ = canCover;
        input_->allowShells(terminals().isAllowed());
        phones_ = std::move(*phones);
        if (auto listening = startListening(); !listening)
            result = std::unexpected(listening.error().description);
    });
    // What an earlier run left fitted goes back, and the injector's reports reach the device, also
    // when nothing listens yet: a later switch of sharing brings the listener up without a new start.
    fitter_.recover();
    input_->onCursor = [this](const Message& cursor) {
        queue_.async(lifetime_([this, cursor] { sendToClient(cursor); }));
    };
    input_->onCaret = [this](const std::shared_ptr<WindowStream>& stream, const CaretStatus& status) {
        queue_.async(lifetime_([this, stream, status] { caretArrived(stream, status); }));
    };
    input_->onShell = [this](const std::shared_ptr<WindowStream>& stream) {
        queue_.async(lifetime_([this, stream] { shellReached(stream); }));
    };
    return result;
}

bool HostServer::isPaused() const {
    return services_.defaults.boolean(pausedKey);
}

void HostServer::setSharing(bool on) {
    queue_.sync([this, on] { switchSharing(on); });
}

void HostServer::switchSharing(bool on) {
    MIRL_ASSERT_ON(queue_);
    if (on == !isPaused()) return;
    services_.defaults.setBoolean(pausedKey, !on);
    serverLog().info("sharing {}", on ? "on" : "off");
    if (!on) {
        offered_.reset();
        if (client_) {
            // Said also to a device that was taken back a moment ago: it is why the link ends.
            muteClient();
            client_->send(msg::SharingOff{});
            cancelLater(client_);
        }
        for (auto& waiting : silent_) waiting->connection().cancel();  // Each leaves on its close report.
    }
    relistenAttempts_ = 0;
    relisten();
}

void HostServer::offer(std::optional<PairingSecret> secret) {
    queue_.async([this, secret = std::move(secret)]() mutable {
        offered_ = std::move(secret);
        relisten();
    });
}

void HostServer::setAwayStatus(AwayStatus status) {
    queue_.async([this, status = std::move(status)] {
        awayStatus_ = status;
        sendToClient(msg::AwayStatus{status});
    });
}

void HostServer::forget(const std::string& deviceID) {
    queue_.async([this, deviceID] {
        if (phones_) {
            // A failed write is said, and the device is let go all the same.
            if (auto removed = phones_->remove(deviceID); !removed)
                report("Couldn't forget that device: " + removed.error());
        }
        serverLog().info("forgot a phone");
        if (client_ && clientID_ == deviceID) {
            // Cut at once: what is said to it from here on never leaves.
            clientMuted_ = true;
            client_->connection().cancel();
        }
        if (terminals_) terminals_->closeAll(deviceID);
        relisten();
    });
}

void HostServer::disconnect() {
    queue_.async([this] {
        if (client_) client_->connection().cancel();
    });
}

void HostServer::stop() {
    stopping_ = true;
    queue_.sync([this] {
        if (listener_) {
            listener_->onState = nullptr;
            listener_->cancel();
        }
        services_.advertiser.withdraw();
        reset();
        if (terminals_) terminals_->closeAll();
    });
    fitter_.returnAllNow();
}

std::vector<PairedPhone> HostServer::pairedPhones() {
    std::vector<PairedPhone> phones;
    queue_.sync([&] {
        if (phones_) phones = phones_->phones();
    });
    return phones;
}

std::optional<std::string> HostServer::hostID() {
    std::optional<std::string> id;
    queue_.sync([&] {
        if (phones_) id = phones_->hostID();
    });
    return id;
}

void HostServer::reset() {
    MIRL_ASSERT_ON(queue_);
    ++openRequest_;
    input_->endStream();
    input_->restoreCursor();
    input_->endDrag();
    input_->endHover();
    input_->setTyping(nullptr);
    isTyping_ = false;
    lastCaret_.reset();
    showing_.reset();
    if (stream_) std::exchange(stream_, nullptr)->stop();
}

void HostServer::muteClient() {
    MIRL_ASSERT_ON(queue_);
    if (!client_ || clientMuted_) return;
    clientMuted_ = true;
    reset();
    if (terminals_) terminals_->detach();
}

bool HostServer::sendToClient(const Message& message) {
    MIRL_ASSERT_ON(queue_);
    if (!client_ || clientMuted_) return false;
    client_->send(message);
    return true;
}

std::string HostServer::statusText() const {
    if (isPaused()) return "Sharing is off";
    if (phones_ && !phones_->phones().empty()) return "Waiting for an iPhone or iPad";
    return "No iPhone or iPad paired yet";
}

void HostServer::report(const std::string& status) {
    if (onStatus) onStatus(status);
}

}  // namespace mirl
