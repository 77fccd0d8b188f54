#pragma once
// Standard Base64 with padding (RFC 4648), strict on reading.

#include <optional>
#include <string>
#include <string_view>

#include "kit/base/Bytes.h"

namespace mirl::base64 {

std::string encode(ByteView bytes);

/// Nothing unless the text is whole groups of four symbols of the standard alphabet, padded with "=".
std::optional<Bytes> decode(std::string_view text);

}  // namespace mirl::base64
