/*
 * Runs a link listener on queue_ and plays the host's side for the connection accepted last.
 * Callbacks on that queue record the viewer's messages and the link's state under mutex_, then
 * wake the waiting methods through changed_. connection_ has no lock, so the test's calls reach it
 * only through the queue.
 */
#include "tests/desktop/HostileHost.h"

#include <stdexcept>

#include "kit/link/MirlConnection.h"
#include "kit/link/MirlListener.h"
#include "kit/wire/MirlNetwork.h"

namespace mirl::desktop {

HostileHost::HostileHost(PairingSecret secret, std::uint16_t port)
    : secret_(std::move(secret)), queue_("test.hostile-host") {
    queue_.sync([&] {
        auto made = MirlListener::create(queue_, MirlConnection::listenerParameters({secret_}), port);
        if (!made) return;
        listener_ = *made;
        listener_->onConnection = [this](std::shared_ptr<Transport> transport) {
            accepted(std::make_shared<MirlConnection>(std::move(transport), queue_));
        };
        listener_->start();
    });
    // sync has returned by now, so listener_ can be read here; it is null only when create failed.
    if (!listener_) throw std::runtime_error("the hostile host could not listen");
}

HostileHost::~HostileHost() {
    queue_.sync([this] {
        if (listener_) listener_->cancel();
        if (connection_) connection_->connection().cancel();
    });
    // A second step on the queue, so that callbacks the cancelling has queued can run while
    // connection_ is still there to compare with.
    queue_.sync([this] {
        connection_.reset();
        listener_.reset();
    });
}

void HostileHost::accepted(std::shared_ptr<MirlConnection> connection) {
    if (connection_) connection_->connection().cancel();
    connection_ = connection;
    {
        std::lock_guard lock(mutex_);
        greeted_ = false;
        connected_ = true;
    }
    // The connection stores these callbacks itself, so capturing a shared pointer would keep it
    // alive through its own members.
    std::weak_ptr<MirlConnection> weak = connection;
    connection->onMessage = [this, weak](const Message& message) {
        auto me = weak.lock();
        if (!me || me != connection_) return;
        // The replies are sent before greeted_ is set, so a test woken by waitForViewer sends
        // after them.
        if (message.is<msg::Hello>()) {
            me->send(msg::Hello{{Text(name), MirlNetwork::protocolVersion, Text("hostile-host-id"),
                                 std::nullopt, std::nullopt}});
            me->send(msg::PrivacyState{{false, true}});
            me->send(msg::WindowList{
                {{windowID, Text("Harmless"), Text("org.example.harmless"), Text(windowTitle), 640, 480}}});
        }
        {
            std::lock_guard lock(mutex_);
            received_.push_back(message);
            if (message.is<msg::Hello>()) greeted_ = true;
        }
        changed_.notify_all();
    };
    connection->onClosed = [this, weak](const std::optional<LinkError>&) {
        // A replaced connection may close late; without this check it would clear connected_ for
        // its successor.
        if (weak.lock() != connection_) return;
        {
            std::lock_guard lock(mutex_);
            connected_ = false;
        }
        changed_.notify_all();
    };
    connection->start();
}

bool HostileHost::waitForViewer(Duration timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return greeted_ && connected_; });
}

// `done` runs with mutex_ held, so it must not call receivedCount() or connected(), which lock it
// again.
bool HostileHost::waitFor(const std::function<bool(const Message&)>& done, std::size_t from,
                          Duration timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        for (auto i = from; i < received_.size(); ++i)
            if (done(received_[i])) return true;
        return false;
    });
}

std::size_t HostileHost::receivedCount() const {
    std::lock_guard lock(mutex_);
    return received_.size();
}

bool HostileHost::connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

void HostileHost::send(const Message& message) {
    queue_.async([this, message] {
        if (connection_) connection_->send(message);
    });
}

// The bytes bypass Message and reach the transport as they are, so the caller supplies the length
// prefix too.
void HostileHost::sendFrame(Bytes frame) {
    queue_.async([this, frame = std::move(frame)]() mutable {
        if (connection_ && !connection_->closed())
            connection_->connection().send(std::move(frame), [](const std::optional<LinkError>&) {});
    });
}

void HostileHost::drop() {
    queue_.sync([this] {
        if (connection_) connection_->connection().cancel();
    });
}

}  // namespace mirl::desktop
