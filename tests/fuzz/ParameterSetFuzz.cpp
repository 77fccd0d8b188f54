// Feeds the parameter-set reader arbitrary bytes as an SPS and a PPS, and the AVCC splitter the same
// bytes, and checks that whatever is accepted describes a picture and a configuration record.
#include <cstdint>
#include <cstdlib>

#include "kit/wire/H264.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mirl;
    ByteView input(data, size);
    if (auto units = H264::nalUnits(input)) {
        std::size_t total = 0;
        for (auto unit : *units) total += H264::nalLengthBytes + unit.size();
        if (total != size) std::abort();
    }
    if (size == 0) return 0;
    // The first byte is the SPS's length.
    std::size_t spsBytes = std::min<std::size_t>(data[0], size - 1);
    ByteView sps = input.subspan(1, spsBytes), pps = input.subspan(1 + spsBytes);
    auto format = H264::formatDescription(sps, pps);
    if (!format) return 0;
    auto picture = H264::pictureSize(*format);
    if (!picture || picture->first <= 0 || picture->second <= 0) std::abort();
    auto record = format->avcDecoderConfiguration();
    if (!record || record->size() < 11 + sps.size() + pps.size()) std::abort();
    return 0;
}
