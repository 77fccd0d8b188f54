#pragma once
// H.264 between the encoder and decoder on each side and the video records on the wire. A picture
// travels in AVCC form: its NAL units, each behind its length in 4 big-endian bytes, no start codes.
// Parameter sets travel on their own, each the bytes of one NAL unit without start code or length.
//
// Stateless and re-entrant: any thread may call any of these at any time. Nothing here throws; what
// cannot be read or built is nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kit/base/Bytes.h"

namespace mirl::H264 {

/// Bytes before each NAL unit of a picture, holding its length.
inline constexpr std::size_t nalLengthBytes = 4;

/// The codec configuration of one stream: its parameter sets as an encoder reports its headers, the
/// sequence parameter set first and the picture parameter set second. Sets after those two, such as
/// an encoder's SEI, are carried along and never read.
struct Format {
    std::vector<Bytes> parameterSets;

    /// The AVCDecoderConfigurationRecord (ISO/IEC 14496-15) of the first two sets, with 4-byte NAL
    /// lengths, as a decoder takes it for its extra data. Nothing unless those two are a valid SPS and
    /// PPS.
    std::optional<Bytes> avcDecoderConfiguration() const;

    bool operator==(const Format&) const = default;
};

/// A format of exactly these two sets. Nothing unless `sps` is a well-formed sequence parameter set
/// and `pps` a well-formed picture parameter set that refers to it, each at most 65,535 bytes.
std::optional<Format> formatDescription(ByteView sps, ByteView pps);

/// The picture's width and height in pixels after cropping, from the format's first set; nothing when
/// that is not a well-formed sequence parameter set.
std::optional<std::pair<int, int>> pictureSize(const Format& format);

/// The NAL units of AVCC bytes, in order, viewing into them. Nothing when a length runs past the end,
/// a unit is empty or bytes are left over that do not make a length.
std::optional<std::vector<ByteView>> nalUnits(ByteView avcc);

}  // namespace mirl::H264
