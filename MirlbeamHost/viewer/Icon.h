#pragma once
// An app icon or pointer image as the host sends it: PNG bytes, checked where they enter the model so
// that no view is ever handed a picture it could choke on.

#include <optional>

#include "kit/base/Bytes.h"

namespace mirl {

struct Icon {
    /// The largest side accepted, in pixels; hosts send 120.
    static constexpr int maxSide = 1024;
    /// The most bytes accepted for one image.
    static constexpr std::size_t maxBytes = std::size_t{4} * 1024 * 1024;

    Bytes png;
    int width = 0;
    int height = 0;
    bool operator==(const Icon&) const = default;

    /// Nothing unless the bytes are a whole PNG: the signature, a header chunk with a correct checksum
    /// and a size within `maxSide`, and chunks that fit the data up to the end chunk.
    static std::optional<Icon> fromPng(Bytes png);
};

}  // namespace mirl
