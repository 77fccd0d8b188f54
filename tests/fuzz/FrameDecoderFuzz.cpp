// Feeds the splitter arbitrary bytes in arbitrary pieces and checks that what it returns re-frames to
// exactly the bytes it consumed.
#include <cstdint>
#include <cstdlib>

#include "kit/wire/FrameDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the piece size, so that one input covers many ways of splitting.
    std::size_t piece = std::size_t(data[0]) + 1;
    mirl::ByteView stream(data + 1, size - 1);
    mirl::FrameDecoder decoder;
    mirl::Bytes reframed;
    for (std::size_t pos = 0; pos < stream.size(); pos += piece) {
        auto got = decoder.feed(stream.subspan(pos, std::min(piece, stream.size() - pos)));
        if (!got) return 0;
        for (const auto& payload : *got) {
            auto n = std::uint32_t(payload.size());
            reframed.insert(reframed.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16),
                                             std::uint8_t(n >> 8), std::uint8_t(n)});
            reframed.insert(reframed.end(), payload.begin(), payload.end());
        }
    }
    if (reframed.size() + decoder.buffered() != stream.size()) std::abort();
    if (!std::equal(reframed.begin(), reframed.end(), stream.begin())) std::abort();
    return 0;
}
