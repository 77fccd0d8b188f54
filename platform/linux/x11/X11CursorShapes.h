#pragma once
// The pointer's shape from XFixes, which hands out the cursor image in use (also while it is hidden)
// as premultiplied ARGB. It becomes a PNG with straight alpha; sizes are in points. The shape is
// kept, and read again only once the server says that the cursor changed: a pointer that keeps its
// shape, sampled many times a second, costs neither a round trip nor an encoding.
//
// The server's notes arrive on a connection of its own, so that they reach no one else's queue; they
// are read without waiting. Without them (no server to watch) every call reads the shape.
//
// Threads: any, one at a time under a lock; a reading is one round trip on the shared connection and
// the encoding of the image. Nothing when the server does not answer.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/CursorShapes.h"
#include "platform/linux/x11/Xcb.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

class X11CursorShapes final : public CursorShapes {
  public:
    /// Reads through `connection` and watches the cursor of `display` (":N"; `$DISPLAY` when empty),
    /// which is the same server.
    explicit X11CursorShapes(std::shared_ptr<XcbConnection> connection, const std::string& display = {});

    std::optional<CursorShape> current() override;

  private:
    /// Whether the server said that the cursor changed since the last look, or cannot say.
    bool changed();
    std::optional<CursorShape> read();

    std::shared_ptr<XcbConnection> x_;
    std::mutex mutex_;
    Connection watch_;
    std::uint8_t cursorNotify_ = 0;
    std::optional<CursorShape> kept_;
};

}  // namespace mirl::platform::x11
