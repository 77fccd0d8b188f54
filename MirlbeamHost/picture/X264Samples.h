#pragma once
// The H.264 helpers over x264's own structures, on the encoder's side: the stream's parameter sets
// out of the headers x264 reports, and a picture's key-frame flag and AVCC bytes out of what it gives
// for that picture. x264 writes every NAL unit behind its length in 4 big-endian bytes (its `annexb`
// off), which is the form the wire carries.
//
// Stateless and re-entrant. What cannot be read is nothing.

// x264's header needs the fixed-width integers before it.
#include <stdint.h>  // NOLINT(modernize-deprecated-headers)
//
#include <x264.h>

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "kit/base/Bytes.h"

namespace mirl::H264 {

/// The headers of one stream as x264 reports them: its sequence and picture parameter sets, each
/// behind its length, and whatever else it adds (its SEI), which is no parameter set.
using X264Headers = std::span<const x264_nal_t>;

/// One encoded picture as x264 gives it: its NAL units, which lie one after the other in memory, their
/// size in bytes all together, and the picture x264 reports with them.
struct X264Sample {
    std::span<const x264_nal_t> nals;
    std::size_t bytes = 0;
    x264_picture_t picture{};
};

/// The parameter set at `index` among the headers' parameter sets (SPS and PPS units, in order),
/// without its length; nothing when there is none there or it is empty.
std::optional<Bytes> parameterSet(std::size_t index, X264Headers headers);

/// The first two parameter sets, as (sps, pps); nothing when there are fewer than two or either is
/// not of its kind. Sets after those two are ignored.
std::optional<std::pair<Bytes, Bytes>> parameterSets(X264Headers headers);

/// Whether the picture is a key frame: x264 says so of every IDR picture it wrote.
bool isKeyframe(const X264Sample& sample);

/// A copy of the picture's bytes in AVCC form; nothing when there are none or they are not whole
/// length-prefixed units.
std::optional<Bytes> avcc(const X264Sample& sample);

}  // namespace mirl::H264
