/*
 * Handlers and sent bytes are stored as they come in and nothing runs by itself: `report`,
 * `deliver` and `complete` call the stored handlers directly, on the test's own thread, before
 * they return.
 */
#pragma once
// A transport that a test scripts: it records what the connection asks of it and delivers states,
// bytes and send completions when told to.

#include <vector>

#include "kit/link/Transport.h"

namespace mirl::test {

class FakeTransport final : public Transport {
  public:
    struct Send {
        Bytes bytes;
        SendCompletion completion;
    };

    void setStateHandler(StateHandler handler) override { onState = std::move(handler); }
    void setViabilityHandler(std::function<void(bool)> handler) override { onViability = std::move(handler); }
    void start() override { ++starts; }
    void receive(std::size_t minimum, std::size_t maximum, ReceiveHandler handler) override {
        // Only recorded: `deliver` does not hold its bytes to these limits.
        lastReceive = {minimum, maximum};
        // One read is pending at a time; a second call replaces the first handler, which then
        // never runs.
        pendingReceive = std::move(handler);
    }
    void send(Bytes bytes, SendCompletion completion) override {
        sends.push_back({std::move(bytes), std::move(completion)});
    }
    // Only counted; a pending read or send stays until the test finishes it.
    void cancel() override { ++cancels; }
    std::optional<HostPort> pathRemote() const override { return remote; }
    std::optional<HostPort> endpoint() const override { return dialled; }

    void report(State state, std::optional<LinkError> error = std::nullopt) { onState(state, error); }
    /// Completes the pending read; false when none was asked for.
    bool deliver(Bytes bytes, bool isComplete = false, std::optional<LinkError> error = std::nullopt) {
        if (!pendingReceive) return false;
        auto handler = std::move(pendingReceive);
        // Cleared before the call, so that a handler which asks for the next read from inside
        // keeps its new request.
        pendingReceive = nullptr;
        handler(std::move(bytes), isComplete, error);
        return true;
    }
    void complete(std::size_t index, std::optional<LinkError> error = std::nullopt) {
        // Moved out first, because a completion that sends again grows `sends` and may relocate
        // its entries. The entry itself stays, so later indexes hold.
        auto completion = std::move(sends.at(index).completion);
        completion(error);
    }

    StateHandler onState;
    std::function<void(bool)> onViability;
    ReceiveHandler pendingReceive;
    std::pair<std::size_t, std::size_t> lastReceive{};
    std::vector<Send> sends;
    int starts = 0;
    int cancels = 0;
    std::optional<HostPort> remote;
    std::optional<HostPort> dialled;
};

}  // namespace mirl::test
