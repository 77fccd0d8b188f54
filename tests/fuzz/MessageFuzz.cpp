// Decodes arbitrary payloads; whatever decodes must encode again into a payload that decodes to an
// equal message.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "kit/wire/Message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto message = mirl::Message::decode(mirl::ByteView(data, size));
    if (!message) return 0;
    mirl::Bytes again = message->encoded();
    auto back = mirl::Message::decode(again);
    if (!back) std::abort();
    // Floats may hold NaN, which equals nothing; the second encoding must then match the first.
    if (!(*back == *message) && back->encoded() != again) std::abort();
    (void)message->name();
    return 0;
}
