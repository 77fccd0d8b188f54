#pragma once
// The pointer's current shape, as the apps under it set it.
//
// Threads: any. Each call is one round trip to the X server; the image is encoded as PNG, which costs
// well under a millisecond for a cursor's size.

#include <cstdint>
#include <optional>
#include <vector>

namespace mirl::platform {

struct CursorShape {
    /// RGBA with straight alpha, as a PNG file.
    std::vector<std::uint8_t> png;
    /// The image's size and the hot spot from its top-left corner, in points.
    double width = 0;
    double height = 0;
    double hotX = 0;
    double hotY = 0;
};

class CursorShapes {
  public:
    virtual ~CursorShapes() = default;
    /// Nothing when it cannot be read.
    virtual std::optional<CursorShape> current() = 0;
};

}  // namespace mirl::platform
