#include "platform/linux/x11/X11CursorShapes.h"

#include <xcb/xfixes.h>

#include <QBuffer>
#include <QImage>

namespace mirl::platform::x11 {

std::optional<CursorShape> X11CursorShapes::current() {
    auto image = x_->reply(xcb_xfixes_get_cursor_image_reply, xcb_xfixes_get_cursor_image(x_->get()));
    if (!image || image->width == 0 || image->height == 0) return std::nullopt;
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(image.get());
    if (xcb_xfixes_get_cursor_image_cursor_image_length(image.get()) < image->width * image->height)
        return std::nullopt;
    CursorShape shape;
    {
        std::lock_guard lock(mutex_);
        if (serial_ == image->cursor_serial) shape.png = png_;
    }
    if (shape.png.empty()) {
        // The reply's words are premultiplied ARGB in the machine's order, which is QImage's own.
        QImage premultiplied(reinterpret_cast<const uchar*>(pixels), image->width, image->height,
                             static_cast<qsizetype>(image->width) * 4, QImage::Format_ARGB32_Premultiplied);
        QImage straight = premultiplied.convertToFormat(QImage::Format_RGBA8888);
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        if (!straight.save(&buffer, "PNG")) return std::nullopt;
        shape.png.assign(encoded.begin(), encoded.end());
        std::lock_guard lock(mutex_);
        serial_ = image->cursor_serial;
        png_ = shape.png;
    }

    double scale = x_->scale();
    shape.width = image->width / scale;
    shape.height = image->height / scale;
    shape.hotX = image->xhot / scale;
    shape.hotY = image->yhot / scale;
    return shape;
}

}  // namespace mirl::platform::x11
