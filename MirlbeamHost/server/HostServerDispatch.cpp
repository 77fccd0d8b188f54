// What the admitted device's messages make the server do.

#include "MirlbeamHost/server/HostServer.h"
#include "kit/base/Log.h"
#include "kit/wire/MirlNetwork.h"

namespace mirl {

// Each message is offered to handleInput, then to handleTerminal, and then to a chain of type
// tests that passes it to the method doing the work. messageArrived calls this only for the
// admitted device while it isn't muted, so client_ is set throughout. Pings run both ways over one
// message type, and pingArrived tells them apart by a bit in the id.
void HostServer::handleClientMessage(const Message& message) {
    MIRL_ASSERT_ON(queue_);
    if (handleInput(message) || handleTerminal(message)) return;
    if (const auto* ping = message.as<msg::Ping>()) {
        pingArrived(ping->id);
    } else if (const auto* list = message.as<msg::TabList>()) {
        // The device's list is cut to its first tabLimit entries, so its length can't make tabs_
        // grow without bound; a shorter list is taken whole.
        tabs_.assign(list->apps.begin(),
                     list->apps.begin() + std::ptrdiff_t(std::min(list->apps.size(), tabLimit)));
    } else if (message.is<msg::RequestWindowList>()) {
        loadWindows();
    } else if (const auto* select = message.as<msg::SelectWindow>()) {
        startStreaming(select->windowID, false);
    } else if (message.is<msg::RequestKeyframe>()) {
        if (stream_) stream_->requestKeyframe();
    } else if (message.is<msg::StopStream>()) {
        reset();
        report("Connected to " + clientName_);
    } else if (const auto* open = message.as<msg::OpenApp>()) {
        openApp(open->bundleID);
    } else if (const auto* viewport = message.as<msg::Viewport>()) {
        setViewport(viewport->width, viewport->height);
    } else if (const auto* release = message.as<msg::ReleaseWindow>()) {
        releaseWindow(release->windowID);
    } else if (const auto* icon = message.as<msg::RequestIcon>()) {
        sendIcon(icon->bundleID);
    } else if (const auto* received = message.as<msg::Received>()) {
        pacer_.received(received->total, queue_.clock().uptime());
        updateLink();
    } else if (const auto* privacy = message.as<msg::SetPrivacy>()) {
        setPrivacy(privacy->isOn);
    } else if (message.is<msg::RequestInstalledApps>()) {
        listInstalledApps(terminals().isAllowed());
    }
    // A second hello, and every message that only a host sends, changes nothing.
}

void HostServer::pingArrived(std::uint32_t id) {
    // Without the bit, this is the answer to a ping the server sent. With it, the device is
    // asking, and gets the same id back.
    if ((id & clientPingBit) == 0) {
        pingAnswered(id);
        return;
    }
    if (!sendToClient(msg::Ping{id})) return;
    // The echo follows video already on its way, so the delay the device measures includes that
    // backlog.
    if (auto waiting = client_->bytesInFlight(); waiting > echoWarningBytes)
        log("server").info("lag: answered a phone ping behind {} KB of video", waiting / 1000);
}

}  // namespace mirl
