/*
 * Copies parameter sets and picture bytes out of x264's own buffers, so the results stay valid
 * after the encoder's next call.
 */
#include "MirlbeamHost/picture/X264Samples.h"

#include "kit/wire/H264.h"

namespace mirl::H264 {
namespace {

bool isParameterSet(const x264_nal_t& nal) {
    return nal.i_type == NAL_SPS || nal.i_type == NAL_PPS;
}

}  // namespace

std::optional<Bytes> parameterSet(std::size_t index, X264Headers headers) {
    for (const auto& nal : headers) {
        // The index counts down on parameter sets alone: for index 1, an SPS lowers it to 0 and
        // the following PPS matches; an SEI leaves it unchanged.
        if (!isParameterSet(nal) || index-- != 0) continue;
        // More than the 4 length bytes guarantees a first byte, which parameterSets reads
        // unchecked.
        if (nal.p_payload == nullptr || nal.i_payload <= int(nalLengthBytes)) return std::nullopt;
        return Bytes(nal.p_payload + nalLengthBytes, nal.p_payload + nal.i_payload);
    }
    return std::nullopt;
}

std::optional<std::pair<Bytes, Bytes>> parameterSets(X264Headers headers) {
    auto sps = parameterSet(0, headers);
    auto pps = parameterSet(1, headers);
    constexpr std::uint8_t typeMask = 0x1F;
    if (!sps || !pps || ((*sps)[0] & typeMask) != NAL_SPS || ((*pps)[0] & typeMask) != NAL_PPS)
        return std::nullopt;
    return std::pair{std::move(*sps), std::move(*pps)};
}

bool isKeyframe(const X264Sample& sample) {
    return sample.picture.b_keyframe != 0;
}

std::optional<Bytes> avcc(const X264Sample& sample) {
    if (sample.nals.empty() || sample.bytes == 0 || sample.nals.front().p_payload == nullptr)
        return std::nullopt;
    // The units are contiguous, so the first one's pointer with the total size spans them all.
    ByteView bytes(sample.nals.front().p_payload, sample.bytes);
    if (!nalUnits(bytes)) return std::nullopt;
    return Bytes(bytes.begin(), bytes.end());
}

}  // namespace mirl::H264
