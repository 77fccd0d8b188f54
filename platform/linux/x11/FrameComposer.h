#pragma once
// Draws the layers of a capture into a frame: each window's own pixels, read from the picture the
// window server keeps of it off screen (so nothing that covers it shows), through shared memory.
//
// Threads: the capture's own thread, with its connection. Owns one shared-memory segment, grown to
// the largest window read so far, and a scratch picture for unions that must be scaled down.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/base/PixelBuffer.h"
#include "platform/linux/x11/CaptureLayers.h"

namespace mirl::platform::x11 {

/// What a composed frame shows: the union of the layers, from the frame's top-left corner.
struct Composed {
    LayerBounds bounds;       ///< In root pixels.
    double contentScale = 1;  ///< The union was drawn at this scale; 1 when it fits.
};

class FrameComposer {
  public:
    explicit FrameComposer(xcb_connection_t* connection) : connection_(connection) {}
    ~FrameComposer();
    FrameComposer(const FrameComposer&) = delete;
    FrameComposer& operator=(const FrameComposer&) = delete;

    /// Draws `layers` (the captured window first) into `frame`, black where none is. Nothing when the
    /// captured window's own pixels could not be read.
    std::optional<Composed> compose(const std::vector<Layer>& layers, const PixelBuffer& frame);

  private:
    /// The layer's frame, `width` x 4 bytes a row; null when it cannot be read now.
    const std::uint8_t* read(const Layer& layer);
    bool reserve(std::size_t bytes);
    void release();

    xcb_connection_t* connection_;
    xcb_shm_seg_t segment_ = 0;
    std::uint8_t* memory_ = nullptr;
    std::size_t size_ = 0;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace mirl::platform::x11
