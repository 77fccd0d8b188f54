#pragma once
// What a scripted transport was asked to send, read back as messages.

#include <vector>

#include "kit/wire/FrameDecoder.h"
#include "kit/wire/Message.h"
#include "tests/fakes/FakeTransport.h"

namespace mirl {

/// The messages in a stream of frames.
inline std::vector<Message> messagesIn(const std::vector<test::FakeTransport::Send>& sends) {
    FrameDecoder decoder;
    std::vector<Message> out;
    for (const auto& send : sends) {
        auto payloads = decoder.feed(send.bytes);
        if (!payloads) break;
        for (const auto& payload : *payloads)
            if (auto m = Message::decode(payload)) out.push_back(*m);
    }
    return out;
}

/// The messages of one case in a stream of frames.
template <class Case>
std::vector<Case> messagesOf(const std::vector<test::FakeTransport::Send>& sends) {
    std::vector<Case> out;
    for (const auto& m : messagesIn(sends))
        if (const auto* c = m.as<Case>()) out.push_back(*c);
    return out;
}

}  // namespace mirl
