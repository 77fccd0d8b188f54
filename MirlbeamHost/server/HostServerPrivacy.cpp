// The privacy curtain as the server sees it: what the device asks for, what it is told, the curtain
// step of admission, and the take-back by the person at this computer. The curtain itself lives on
// the main thread; the server keeps whether it is up and for whom.

#include "MirlbeamHost/privacy/PrivacySettings.h"
#include "MirlbeamHost/server/HostServer.h"
#include "kit/base/Log.h"

namespace mirl {
namespace {

spdlog::logger& serverLog() {
    return log("server");
}

}  // namespace

void HostServer::sendPrivacyState() {
    MIRL_ASSERT_ON(queue_);
    sendToClient(msg::PrivacyState{
        {curtainIsUp_, canCover_ && !services_.defaults.boolean(privacySettings::refuses)}});
}

void HostServer::setPrivacy(bool on) {
    MIRL_ASSERT_ON(queue_);
    if (askingCurtain_) {
        nextPrivacyWish_ = on;
        return;
    }
    askingCurtain_ = true;
    auto answered = lifetime_([this, id = clientID_, turn = takeBacks_](bool raised) {
        askingCurtain_ = false;
        // A take-back came meanwhile: the curtain is the person's now, and what was wished is void.
        if (turn != takeBacks_) {
            nextPrivacyWish_.reset();
            return;
        }
        curtainIsUp_ = raised;
        curtainOwner_ = raised ? id : std::nullopt;
        serverLog().info("privacy {}", raised ? "on" : "off");
        sendPrivacyState();
        // Only the newest of the wishes that came meanwhile, and only the present device's.
        if (auto wish = std::exchange(nextPrivacyWish_, std::nullopt);
            wish && id == clientID_ && *wish != raised)
            setPrivacy(*wish);
    });
    askCurtain(on ? std::optional(clientName_) : std::nullopt, std::move(answered));
}

void HostServer::askCurtain(std::optional<std::string> raiseFor, std::function<void(bool)> answered) {
    MIRL_ASSERT_ON(queue_);
    if (raiseFor && !canCover_) {
        queue_.async([answered = std::move(answered)] { answered(false); });
        return;
    }
    services_.curtain.main.async([curtain = services_.curtain, raiseFor = std::move(raiseFor),
                                  answered = std::move(answered), &queue = queue_] {
        bool raised = false;
        if (raiseFor)
            raised = curtain.raise(*raiseFor);
        else
            curtain.lower();
        queue.async([answered, raised] { answered(raised); });
    });
}

void HostServer::admitCovered(const std::shared_ptr<MirlConnection>& connection, const Hello& hello,
                              const std::string& deviceID) {
    MIRL_ASSERT_ON(queue_);
    bool wasUp = curtainIsUp_;
    auto answered =
        lifetime_([this, connection, name = hello.name, deviceID, wasUp, turn = takeBacks_](bool raised) {
            // After a take-back that came meanwhile the curtain is the person's: its state is not the
            // answer's, and sharing is off, so the device is turned away below.
            if (turn == takeBacks_) {
                curtainIsUp_ = raised;
                if (raised) curtainOwner_ = deviceID;
            }
            serverLog().info("privacy {}, asked for when connecting", raised ? "on" : "refused");
            // Much may have happened while the curtain went up: the device left, was forgotten, or
            // sharing went off. Such a device is not admitted, and a curtain raised only for it comes down.
            bool forgotten = phones_ && !phones_->contains(deviceID);
            if (connection->closed() || forgotten || isPaused()) {
                if (!connection->closed()) letGo(connection);
                if (raised && !wasUp) setPrivacy(false);
                return;
            }
            deviceConnected(connection, name, deviceID);
        });
    askCurtain(std::string(hello.name), std::move(answered));
}

std::string HostServer::takeBack() {
    std::string name;
    queue_.sync([&] {
        serverLog().info("taken back at the Mac");
        ++takeBacks_;
        curtainIsUp_ = false;
        curtainOwner_.reset();
        name = clientName_;
        // From now on nothing the device says is acted on, and it is told only why it leaves: it must
        // not open a shell or raise the curtain again in the moment before its link closes.
        if (sendToClient(msg::TakenBack{})) muteClient();
        reset();
        if (terminals_) terminals_->closeAll();
        // In the same step: a hello that came in between would be admitted with nothing muted.
        switchSharing(false);
    });
    return name;
}

void HostServer::resumeAfterUnlock() {
    queue_.after(unlockSettle, lifetime_([this] {
                     if (!client_ || clientMuted_) return;
                     loadWindows(lifetime_([this] {
                         if (stream_) startStreaming(stream_->windowID, false);
                     }));
                 }));
}

}  // namespace mirl
