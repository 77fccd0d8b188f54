#pragma once
// Draws the layers of a capture into a frame: each window's own pixels, read from the picture the
// window server keeps of it off screen (so nothing that covers it shows), through shared memory.
//
// Frames taken from a pool made with `storage()` live in segments that the window server shares: an
// opaque window is copied into such a frame by the server itself, with no copy of ours after it.
// Other frames, windows with alpha that are blended over the others, and unions that must be scaled
// down are read into a segment of the composer's own and drawn from there.
//
// Threads: the capture's own thread, with its connection. Owns one shared-memory segment, grown to
// the largest window read so far, and a scratch picture for unions that must be scaled down.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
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

class SharedFrames;
struct SharedTarget;

class FrameComposer {
  public:
    explicit FrameComposer(xcb_connection_t* connection);
    ~FrameComposer();
    FrameComposer(const FrameComposer&) = delete;
    FrameComposer& operator=(const FrameComposer&) = delete;

    /// Draws `layers` (the captured window first) into `frame`, black where none is. Nothing when the
    /// captured window's own pixels could not be read.
    std::optional<Composed> compose(const std::vector<Layer>& layers, const PixelBuffer& frame);

    /// Memory for a pool of frames that the window server writes into directly. Its buffers may outlive
    /// the composer; they are then plain memory.
    std::shared_ptr<PixelStorage> storage() const;

  private:
    /// Draws the unscaled layers into `frame`, by the server where `shared` is a picture of it, by a
    /// read and a copy of ours otherwise. False when the captured window could not be drawn.
    bool drawLayers(const std::vector<Layer>& layers, const LayerBounds& bounds, const Plane& out,
                    const SharedTarget* shared);
    /// The layer's frame, `width` x 4 bytes a row; null when it cannot be read now.
    const std::uint8_t* read(const Layer& layer);
    bool reserve(std::size_t bytes);
    void release();

    xcb_connection_t* connection_;
    xcb_shm_seg_t segment_ = 0;
    std::uint8_t* memory_ = nullptr;
    std::size_t size_ = 0;
    std::vector<std::uint8_t> scratch_;
    std::shared_ptr<SharedFrames> frames_;
    /// Set once the server refused to copy a window into a shared frame: then every window is read.
    bool copyRefused_ = false;
};

}  // namespace mirl::platform::x11
