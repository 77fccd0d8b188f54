#pragma once
// The pointer's shape from XFixes, which hands out the cursor image in use (also while it is hidden)
// as premultiplied ARGB. It becomes a PNG with straight alpha; sizes are in points.
//
// Threads: any; one round trip a call, on the shared connection. Nothing when the server does not
// answer.

#include <memory>

#include "platform/CursorShapes.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

class X11CursorShapes final : public CursorShapes {
  public:
    explicit X11CursorShapes(std::shared_ptr<XcbConnection> connection) : x_(std::move(connection)) {}

    std::optional<CursorShape> current() override;

  private:
    std::shared_ptr<XcbConnection> x_;
};

}  // namespace mirl::platform::x11
