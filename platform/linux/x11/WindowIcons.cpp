#include "platform/linux/x11/WindowIcons.h"

#include <QBuffer>
#include <QImage>

namespace mirl::platform::x11 {

namespace {

/// Larger sides than any icon theme draws are taken for a broken property.
constexpr std::uint32_t largestIconSide = 4096;
constexpr int largestRequestedSide = 2048;

struct Icon {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> argb;  ///< Rows from the top, not premultiplied.
};

/// The largest of the icons a `_NET_WM_ICON` value lists one after another: width, height, pixels.
void keepLargest(const std::vector<std::uint32_t>& items, Icon& best) {
    for (std::size_t at = 0; at + 2 <= items.size();) {
        std::uint32_t width = items[at], height = items[at + 1];
        if (width == 0 || height == 0 || width > largestIconSide || height > largestIconSide) return;
        std::size_t count = std::size_t{width} * height;
        if (items.size() - at - 2 < count) return;
        if (std::uint64_t{width} * height > std::uint64_t{best.width} * best.height) {
            best.width = width;
            best.height = height;
            best.argb.assign(items.begin() + static_cast<std::ptrdiff_t>(at + 2),
                             items.begin() + static_cast<std::ptrdiff_t>(at + 2 + count));
        }
        at += 2 + count;
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> largestIconPNG(const XcbConnection& x,
                                                        const std::vector<xcb_window_t>& windows, int side) {
    if (side <= 0 || side > largestRequestedSide) return std::nullopt;
    std::vector<xcb_get_property_cookie_t> asked;
    asked.reserve(windows.size());
    for (auto window : windows) asked.push_back(x.askProperty(window, x.ewmh()._NET_WM_ICON));
    Icon best;
    for (auto cookie : asked)
        if (auto property = x.property(cookie); property && property->type == XCB_ATOM_CARDINAL)
            keepLargest(property->items(), best);
    if (best.argb.empty()) return std::nullopt;

    // Qt's ARGB32 is the same 32-bit value per pixel, in the machine's order, as the property.
    QImage icon(reinterpret_cast<const uchar*>(best.argb.data()), static_cast<int>(best.width),
                static_cast<int>(best.height), static_cast<qsizetype>(best.width * 4), QImage::Format_ARGB32);
    QImage scaled = icon.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Copying a larger rectangle fills what lies outside the image with transparency.
    QImage square = scaled.copy(-(side - scaled.width()) / 2, -(side - scaled.height()) / 2, side, side)
                        .convertToFormat(QImage::Format_RGBA8888);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!square.save(&buffer, "PNG")) return std::nullopt;
    return std::vector<std::uint8_t>(png.begin(), png.end());
}

}  // namespace mirl::platform::x11
