#pragma once
// The number that the patch app stamps on each of its pictures (its `stamp` command), read off a
// copy of the picture: on the viewer's screen, or off the window itself on the host's X server.
//
// Threads: the bench's. Reading the window blocks for a round trip to its X server.

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "kit/base/Geometry.h"

namespace mirl::bench {

/// The top of the window that the number takes, in its pixels.
inline constexpr int stampBand = 60;

/// Where a window of `windowWidth` x `windowHeight` shows in a view: fitted to it and centred.
inline Rect fitted(Rect view, int windowWidth, int windowHeight) {
    double scale = std::min(view.width / windowWidth, view.height / windowHeight);
    double w = windowWidth * scale, h = windowHeight * scale;
    return {view.x + (view.width - w) / 2, view.y + (view.height - h) / 2, w, h};
}

/// The number on a `windowWidth` x `windowHeight` picture shown at `content`, whose BGRA pixels
/// `pixel(x, y)` gives; nothing unless each bit shows over its complement.
template <class Pixel>
std::optional<int> readStamp(Rect content, int windowWidth, int windowHeight, Pixel pixel) {
    constexpr int bits = 16;
    double sx = content.width / windowWidth, sy = content.height / windowHeight;
    auto bright = [&](double x, double y) {
        const std::uint8_t* p = pixel(int(x), int(y));
        return int(p[0]) + int(p[1]) + int(p[2]) > 3 * 128;
    };
    int blockWidth = windowWidth / bits, value = 0;
    for (int bit = 0; bit < bits; ++bit) {
        double x = content.x + (bit + 0.5) * blockWidth * sx;
        bool top = bright(x, content.y + stampBand / 4.0 * sy);
        bool bottom = bright(x, content.y + stampBand * 3 / 4.0 * sy);
        if (top == bottom) return std::nullopt;
        value = value * 2 + (top ? 1 : 0);
    }
    return value;
}

/// The number on the window itself, read from its own pixels (kept off screen for it by Composite).
class WindowStamp {
  public:
    WindowStamp(const std::string& display, std::uint32_t window, int width, int height)
        : connection_(xcb_connect(display.c_str(), nullptr), &xcb_disconnect),
          window_(window),
          width_(width),
          height_(height) {
        if (xcb_connection_has_error(connection_.get())) throw std::runtime_error("no display " + display);
        std::free(xcb_composite_query_version_reply(
            connection_.get(), xcb_composite_query_version(connection_.get(), 0, 4), nullptr));
        xcb_composite_redirect_window(connection_.get(), window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    }

    std::optional<int> read() {
        auto* c = connection_.get();
        auto pixmap = xcb_generate_id(c);
        xcb_composite_name_window_pixmap(c, window_, pixmap);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0,
                                              std::uint16_t(width_), stampBand, ~0U),
                                nullptr),
            &std::free);
        xcb_free_pixmap(c, pixmap);
        if (!image) return std::nullopt;
        const std::uint8_t* data = xcb_get_image_data(image.get());
        return readStamp({0, 0, double(width_), double(height_)}, width_, height_,
                         [&](int x, int y) { return data + (std::ptrdiff_t(y) * width_ + x) * 4; });
    }

  private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    std::uint32_t window_;
    int width_, height_;
};

}  // namespace mirl::bench
