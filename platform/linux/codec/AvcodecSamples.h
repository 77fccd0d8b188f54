#pragma once
// The H.264 helpers over libavcodec's structures, on the decoder's side: a packet for one received
// picture, in the AVCC form the wire carries and the decoder's extra data announces, with its
// presentation time, which the decoded picture carries on.
//
// Stateless and re-entrant. What cannot be built is nothing.

#include <cstdint>
#include <memory>
#include <optional>

#include "kit/base/Bytes.h"
#include "kit/wire/H264.h"

struct AVPacket;

namespace mirl::H264 {

/// Presentation times of packets and pictures count in these units, as they travel.
inline constexpr int ptsPerSecond = 1'000'000;

struct FreePacket {
    void operator()(AVPacket* packet) const;
};
using Packet = std::unique_ptr<AVPacket, FreePacket>;

/// One picture of a stream of `format` as a packet: its bytes copied once, behind the padding that
/// the decoder reads beyond them, at `ptsMicros` over a time base of `ptsPerSecond`, no duration and
/// no decoding time of its own. Nothing when the bytes are not whole length-prefixed units, the format
/// has no parameter sets, or the time is beyond what a packet holds.
std::optional<Packet> sampleBuffer(ByteView avcc, const Format& format, std::uint64_t ptsMicros);

}  // namespace mirl::H264
