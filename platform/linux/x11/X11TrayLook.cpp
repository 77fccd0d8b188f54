#include "platform/linux/x11/X11TrayLook.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mirl::platform::x11 {
namespace {

/// The hint's twelve values: foreground, error, warning and success, each red, green and blue in
/// 16 bits.
constexpr std::size_t colourValues = 12;
/// The widest area read at once, in pixels a side: the icon's corners, not a screenshot.
constexpr int widestSample = 64;

std::uint8_t eightBits(std::uint32_t sixteen) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(sixteen, 0xffff) >> 8);
}

/// The bits each pixel takes in an image of the root's depth.
int bitsPerPixel(xcb_connection_t* connection, std::uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    auto formats = xcb_setup_pixmap_formats_iterator(setup);
    for (; formats.rem > 0; xcb_format_next(&formats))
        if (formats.data->depth == depth) return formats.data->bits_per_pixel;
    return 0;
}

}  // namespace

X11TrayLook::X11TrayLook(std::shared_ptr<XcbConnection> x) : x_(std::move(x)) {}

std::optional<MirlTheme::Rgb> X11TrayLook::iconColour() {
    auto* connection = x_->get();
    xcb_atom_t selection = x_->atom("_NET_SYSTEM_TRAY_S0");
    if (selection == XCB_ATOM_NONE) return std::nullopt;
    auto owner = x_->reply(xcb_get_selection_owner_reply, xcb_get_selection_owner(connection, selection));
    if (!owner || owner->owner == XCB_WINDOW_NONE) return std::nullopt;
    auto hint = x_->property(owner->owner, x_->atom("_NET_SYSTEM_TRAY_COLORS"));
    if (!hint || hint->format != 32) return std::nullopt;
    auto values = hint->items();
    if (values.size() < colourValues) return std::nullopt;
    return MirlTheme::Rgb{eightBits(values[0]), eightBits(values[1]), eightBits(values[2])};
}

std::optional<MirlTheme::Rgb> X11TrayLook::colourAt(Rect area) {
    auto* connection = x_->get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    int left = std::max(0, static_cast<int>(std::lround(area.x)));
    int top = std::max(0, static_cast<int>(std::lround(area.y)));
    int width = std::min({static_cast<int>(std::lround(area.width)), widestSample,
                          static_cast<int>(screen->width_in_pixels) - left});
    int height = std::min({static_cast<int>(std::lround(area.height)), widestSample,
                           static_cast<int>(screen->height_in_pixels) - top});
    if (width <= 0 || height <= 0) return std::nullopt;
    // Direct colour of 24 bits, as every server here has: blue, green and red from the low byte up.
    if (screen->root_depth != 24 || bitsPerPixel(connection, screen->root_depth) != 32 ||
        xcb_get_setup(connection)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return std::nullopt;
    auto image =
        x_->reply(xcb_get_image_reply,
                  xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                                static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0U));
    if (!image) return std::nullopt;
    const std::uint8_t* data = xcb_get_image_data(image.get());
    auto bytes = static_cast<std::size_t>(xcb_get_image_data_length(image.get()));
    std::size_t pixels = bytes / 4;
    if (pixels == 0) return std::nullopt;
    std::uint64_t red = 0, green = 0, blue = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, data + i * 4, 4);
        red += (pixel >> 16) & 0xff;
        green += (pixel >> 8) & 0xff;
        blue += pixel & 0xff;
    }
    return MirlTheme::Rgb{static_cast<std::uint8_t>(red / pixels), static_cast<std::uint8_t>(green / pixels),
                          static_cast<std::uint8_t>(blue / pixels)};
}

}  // namespace mirl::platform::x11
