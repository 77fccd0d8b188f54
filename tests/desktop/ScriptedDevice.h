#pragma once
// The device at the other end of the link, played by a test: it dials the host over the real TLS
// link with a pairing secret, says hello, sends what the test tells it and records everything the
// host sends. Like every device it echoes the host's pings at once (those whose id has bit 31 clear)
// and acknowledges every video frame with the total of video bytes it took in, unless told not to.
//
// Threads: the link runs on the device's own queue. The methods are for the test's thread; the
// waiting ones block it. The device ends its link when it goes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "kit/base/AsioQueue.h"
#include "kit/link/LinkError.h"
#include "kit/link/PairingSecret.h"
#include "kit/link/Transport.h"
#include "kit/wire/Message.h"

namespace mirl {
class MirlConnection;
}

namespace mirl::desktop {

class ScriptedDevice {
  public:
    static constexpr Duration patience = 5s;

    ScriptedDevice(HostPort host, PairingSecret secret);
    ~ScriptedDevice();
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    /// Dials and waits for the secure link. False when it ended first (`closeError` tells why: a
    /// refusal, a handshake the host rejected) or `timeout` passed. Called once.
    bool connect(Duration timeout = patience);
    /// The device's hello, with any proof and privacy wish, right or wrong.
    void hello(Text name, Text deviceID, std::optional<Bytes> proof, std::optional<bool> wantsPrivacy);
    /// The hello of a paired device: the secret's own proof, and no privacy wish.
    void hello(Text name = "Scripted device", Text deviceID = "scripted-device");
    /// Sends any message; one sent after the end is dropped.
    void send(const Message& message);
    /// Sends a whole frame as it stands, message or not; one sent after the end is dropped.
    void sendFrame(Bytes frame);
    /// Ends the link from this side, as a device that goes away.
    void disconnect();

    /// Whether the device echoes the host's pings; on at first.
    std::atomic<bool> answersPings{true};
    /// Whether the device acknowledges the video it receives; on at first.
    std::atomic<bool> acknowledgesVideo{true};

    /// The next message of this case that no earlier `waitFor<Case>` returned, once it arrives;
    /// nothing when `timeout` passes or the link ends without one.
    template <class Case>
    std::optional<Case> waitFor(Duration timeout = patience) {
        std::optional<Case> found;
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] {
            auto& next = next_[Case::tag];
            for (; next < messages_.size(); ++next) {
                if (const auto* message = messages_[next].template as<Case>()) {
                    found = *message;
                    ++next;
                    return true;
                }
            }
            return closed_;
        });
        return found;
    }
    /// Waits until `done` holds for all the messages received so far; false after `timeout`.
    bool waitUntil(const std::function<bool(const std::vector<Message>&)>& done, Duration timeout = patience);
    /// Everything the host sent, in order, pings included.
    std::vector<Message> received() const;

    /// Whether the link has ended, from either side.
    bool closed() const;
    /// Why it ended: nothing for an orderly end or a cancel, or while it lasts.
    std::optional<LinkError> closeError() const;
    bool waitForClose(Duration timeout = patience);

  private:
    void received(const Message& message);

    HostPort host_;
    PairingSecret secret_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
    std::map<std::uint8_t, std::size_t> next_;
    bool ready_ = false;
    bool closed_ = false;
    std::optional<LinkError> closeError_;
    std::uint64_t videoBytes_ = 0;  ///< On the device's queue.
    // Last, so that the queue's thread stops before anything its tasks touch goes.
    AsioQueue queue_;
    std::shared_ptr<MirlConnection> connection_;
};

}  // namespace mirl::desktop
