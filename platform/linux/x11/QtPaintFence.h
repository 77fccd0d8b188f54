#pragma once
// The paint fence on the toolkit's own X connection, which is the one that hands its windows' shared
// images to the X server: a request answered on it was preceded by every image put before it, since
// the server handles one connection's requests in order. The mark is a request for the input focus,
// whose answer says nothing but that it came.
//
// Threads: the main thread. Needs the toolkit's X11 platform: `make` gives nothing on another.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/PaintFence.h"

struct xcb_connection_t;

namespace mirl::platform::x11 {

class QtPaintFence final : public PaintFence {
  public:
    /// Nothing when the toolkit does not draw through an X connection.
    static std::unique_ptr<QtPaintFence> make();
    ~QtPaintFence() override;
    QtPaintFence(const QtPaintFence&) = delete;
    QtPaintFence& operator=(const QtPaintFence&) = delete;

    void mark() override;
    bool waitForMark() override;

  private:
    explicit QtPaintFence(xcb_connection_t* connection) : connection_(connection) {}
    void drop();

    xcb_connection_t* connection_;         ///< The toolkit's; it outlives the fence.
    std::optional<unsigned int> pending_;  ///< The sequence number of the last mark not yet answered.
};

}  // namespace mirl::platform::x11
