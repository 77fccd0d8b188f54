/*
 * Plays a device that talks to a host over TLS, for tests to steer and question. `connect` builds
 * the connection on `queue_`; its callbacks record messages and state under `mutex_` and wake
 * `changed_`, on which the waiting methods sleep. Until `connect` has run there is no connection,
 * and sending does nothing.
 */
#include "tests/desktop/ScriptedDevice.h"

#include "kit/link/MirlConnection.h"
#include "kit/link/TlsTransport.h"

namespace mirl::desktop {

namespace {
/// Ping ids with this bit set are a device's own; the others are the host's.
constexpr std::uint32_t devicePingBit = 0x80000000;
}  // namespace

ScriptedDevice::ScriptedDevice(HostPort host, PairingSecret secret)
    : host_(std::move(host)), secret_(std::move(secret)), queue_("test.device") {}

ScriptedDevice::~ScriptedDevice() {
    queue_.sync([this] {
        if (connection_) connection_->connection().cancel();
    });
    // A second turn on the queue, so that work the cancel puts there comes before the connection
    // is dropped.
    queue_.sync([this] { connection_.reset(); });
}

bool ScriptedDevice::connect(Duration timeout) {
    queue_.sync([this] {
        connection_ = std::make_shared<MirlConnection>(
            TlsTransport::dial(queue_, MirlConnection::parameters(secret_), host_), queue_);
        connection_->onMessage = [this](const Message& message) { received(message); };
        connection_->onReady = [this] {
            {
                std::lock_guard lock(mutex_);
                ready_ = true;
            }
            changed_.notify_all();
        };
        connection_->onClosed = [this](const std::optional<LinkError>& error) {
            {
                std::lock_guard lock(mutex_);
                closed_ = true;
                closeError_ = error;
            }
            changed_.notify_all();
        };
        connection_->start();
    });
    std::unique_lock lock(mutex_);
    // A close also ends the wait, so a refused connection fails at once instead of using up the
    // timeout. One that became ready and closed again before this thread woke counts as failed
    // too.
    return changed_.wait_for(lock, timeout, [this] { return ready_ || closed_; }) && ready_ && !closed_;
}

void ScriptedDevice::received(const Message& message) {
    // An id of 5 is sent back as it came; 0x80000005 carries the device's bit, so it is the answer
    // to a ping of our own, and replying would start an endless exchange.
    if (const auto* ping = message.as<msg::Ping>(); ping && !(ping->id & devicePingBit) && answersPings)
        connection_->send(msg::Ping{ping->id});
    if (const auto* frame = message.as<msg::VideoFrame>()) {
        // The acknowledgement carries the running total, not the frame's size: frames of 1000 and
        // 500 bytes are answered with 1000 and then 1500.
        videoBytes_ += frame->frame.avcc.size();
        if (acknowledgesVideo) connection_->send(msg::Received{videoBytes_});
    }
    {
        // Stored after the replies above, so a test that sees a message here knows its reply has
        // already been handed to the connection.
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
    }
    changed_.notify_all();
}

void ScriptedDevice::hello(Text name, Text deviceID, std::optional<Bytes> proof,
                           std::optional<bool> wantsPrivacy) {
    send(msg::Hello{{std::move(name), 2, std::move(deviceID), std::move(proof), wantsPrivacy}});
}

// The ordinary greeting, with the proof that belongs to `secret_`; the longer overload lets a test
// leave the proof out or send another.
void ScriptedDevice::hello(Text name, Text deviceID) {
    hello(std::move(name), std::move(deviceID), secret_.proof(), std::nullopt);
}

void ScriptedDevice::send(const Message& message) {
    if (connection_) connection_->send(message);
}

void ScriptedDevice::sendFrame(Bytes frame) {
    // On the queue, as the connection writes its messages, so that both keep their order.
    queue_.async([this, frame = std::move(frame)]() mutable {
        // The bytes go to the underlying connection as they are, without passing through a
        // `Message`, and the outcome of the send is ignored.
        if (connection_ && !connection_->closed())
            connection_->connection().send(std::move(frame), [](const std::optional<LinkError>&) {});
    });
}

void ScriptedDevice::disconnect() {
    queue_.sync([this] {
        if (connection_) connection_->connection().cancel();
    });
}

bool ScriptedDevice::waitUntil(const std::function<bool(const std::vector<Message>&)>& done,
                               Duration timeout) {
    std::unique_lock lock(mutex_);
    // `done` gets every message since the start, not just new ones. It runs with `mutex_` held, so
    // it must not call `received()` or `closed()`, which take the same lock.
    return changed_.wait_for(lock, timeout, [&] { return done(messages_); });
}

std::vector<Message> ScriptedDevice::received() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

bool ScriptedDevice::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::optional<LinkError> ScriptedDevice::closeError() const {
    std::lock_guard lock(mutex_);
    return closeError_;
}

bool ScriptedDevice::waitForClose(Duration timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return closed_; });
}

}  // namespace mirl::desktop
