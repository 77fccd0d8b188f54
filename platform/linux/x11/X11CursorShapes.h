#pragma once
// The pointer's shape from XFixes, which hands out the cursor image in use (also while it is hidden)
// as premultiplied ARGB. It becomes a PNG with straight alpha; sizes are in points. The PNG of the
// last image is kept by the server's serial of it: a pointer that keeps its shape, sampled many times
// a second, is encoded once.
//
// Threads: any; one round trip a call, on the shared connection, and a lock around the kept PNG,
// never held while encoding. Nothing when the server does not answer.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/CursorShapes.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

class X11CursorShapes final : public CursorShapes {
  public:
    explicit X11CursorShapes(std::shared_ptr<XcbConnection> connection) : x_(std::move(connection)) {}

    std::optional<CursorShape> current() override;

  private:
    std::shared_ptr<XcbConnection> x_;
    std::mutex mutex_;
    std::optional<std::uint32_t> serial_;
    std::vector<std::uint8_t> png_;
};

}  // namespace mirl::platform::x11
