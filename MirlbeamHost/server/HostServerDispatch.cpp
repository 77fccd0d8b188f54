// What the admitted device's messages make the server do. Rows for the picture, input, terminals and
// the curtain join as those parts of the host are built.

#include "MirlbeamHost/server/HostServer.h"
#include "kit/base/Log.h"
#include "kit/wire/MirlNetwork.h"

namespace mirl {

void HostServer::handleClientMessage(const Message& message) {
    MIRL_ASSERT_ON(queue_);
    if (const auto* ping = message.as<msg::Ping>()) {
        pingArrived(ping->id);
    } else if (const auto* list = message.as<msg::TabList>()) {
        tabs_.assign(list->apps.begin(),
                     list->apps.begin() + std::ptrdiff_t(std::min(list->apps.size(), tabLimit)));
    }
    // A second hello, and every message that only a host sends, changes nothing.
}

void HostServer::pingArrived(std::uint32_t id) {
    if ((id & clientPingBit) == 0) return;  // An answer to a ping of ours; none is sent yet.
    if (!client_) return;
    client_->send(msg::Ping{id});
    if (auto waiting = client_->bytesInFlight(); waiting > echoWarningBytes)
        log("server").info("lag: answered a phone ping behind {} KB of video", waiting / 1000);
}

}  // namespace mirl
