// The device's terminals: what its terminal messages make the server do, and the switch that allows
// them.

#include "MirlbeamHost/server/HostServer.h"

namespace mirl {

TerminalService& HostServer::terminals() {
    MIRL_ASSERT_ON(queue_);
    if (!terminals_)
        terminals_ = std::make_unique<TerminalService>(queue_, services_.defaults, services_.terminalLaunch);
    return *terminals_;
}

bool HostServer::allowsTerminal() {
    bool allowed = false;
    queue_.sync([&] { allowed = terminals().isAllowed(); });
    return allowed;
}

void HostServer::setAllowsTerminal(bool allowed) {
    queue_.async(lifetime_([this, allowed] {
        terminals().setAllowed(allowed);
        input_->allowShells(allowed);
        if (clientID_) sendToClient(msg::TerminalList{terminals().list(*clientID_)});
        if (!client_) return;
        // A terminal's window that the device sees now goes with the terminals; the lists gain or
        // lose every such window.
        if (auto shown = stream_ ? windows_.find(stream_->windowID) : windows_.end();
            !allowed && shown != windows_.end() && givesShell(shown->second)) {
            withdrawShell();
            return;
        }
        loadWindows();
    }));
}

void HostServer::withdrawShell() {
    MIRL_ASSERT_ON(queue_);
    tellPhone(TerminalService::turnedOffText);
    reset();
    loadWindows();
}

void HostServer::shellReached(const std::shared_ptr<WindowStream>& stream) {
    MIRL_ASSERT_ON(queue_);
    if (stream == stream_ && !terminals().isAllowed()) withdrawShell();
}

TerminalSession* HostServer::clientTerminal(std::uint32_t id) {
    return clientID_ ? terminals().session(id, *clientID_) : nullptr;
}

bool HostServer::handleTerminal(const Message& message) {
    MIRL_ASSERT_ON(queue_);
    if (const auto* show = message.as<msg::ShowTerminal>()) {
        reset();
        showing_ = "Terminal";
        if (client_ && clientID_)
            terminals().show(show->id, show->have, show->columns, show->rows, *clientID_, client_);
    } else if (message.is<msg::HideTerminal>()) {
        terminals().detach();
    } else if (const auto* input = message.as<msg::TerminalInput>()) {
        if (auto* session = clientTerminal(input->id)) {
            session->pendingInput.insert(session->pendingInput.end(), input->data.begin(), input->data.end());
            session->writePending();
        }
    } else if (const auto* resize = message.as<msg::ResizeTerminal>()) {
        if (auto* session = clientTerminal(resize->id))
            session->resize(TerminalService::clampColumns(resize->columns),
                            TerminalService::clampRows(resize->rows));
    } else if (const auto* close = message.as<msg::CloseTerminal>()) {
        if (auto* session = clientTerminal(close->id)) session->close();
    } else {
        return false;
    }
    return true;
}

}  // namespace mirl
