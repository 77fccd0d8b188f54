#include "platform/linux/x11/X11CursorShapes.h"

#include <xcb/xfixes.h>

#include <QBuffer>
#include <QImage>

namespace mirl::platform::x11 {

X11CursorShapes::X11CursorShapes(std::shared_ptr<XcbConnection> connection, const std::string& display)
    : x_(std::move(connection)) {
    auto opened = connect(display);
    if (!opened) return;
    xcb_connection_t* c = opened->connection.get();
    Reply<xcb_xfixes_query_version_reply_t> version{xcb_xfixes_query_version_reply(
        c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr)};
    const auto* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!version || !fixes || !fixes->present || version->major_version < 2) return;
    auto cookie =
        xcb_xfixes_select_cursor_input_checked(c, opened->root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    if (auto* error = xcb_request_check(c, cookie)) {
        std::free(error);  // NOLINT(cppcoreguidelines-no-malloc)
        return;
    }
    cursorNotify_ = static_cast<std::uint8_t>(fixes->first_event + XCB_XFIXES_CURSOR_NOTIFY);
    watch_ = std::move(opened->connection);
}

std::optional<CursorShape> X11CursorShapes::current() {
    std::lock_guard lock(mutex_);
    // Watched from before the first reading: a change after any reading is told to the next call.
    if (changed() || !kept_) kept_ = read();
    return kept_;
}

bool X11CursorShapes::changed() {
    if (!watch_ || xcb_connection_has_error(watch_.get()) != 0) return true;
    bool any = false;
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(watch_.get())}) {
        if ((event->response_type & 0x7f) == cursorNotify_) any = true;
    }
    return any;
}

std::optional<CursorShape> X11CursorShapes::read() {
    auto image = x_->reply(xcb_xfixes_get_cursor_image_reply, xcb_xfixes_get_cursor_image(x_->get()));
    if (!image || image->width == 0 || image->height == 0) return std::nullopt;
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(image.get());
    if (xcb_xfixes_get_cursor_image_cursor_image_length(image.get()) < image->width * image->height)
        return std::nullopt;
    // The reply's words are premultiplied ARGB in the machine's order, which is QImage's own.
    QImage premultiplied(reinterpret_cast<const uchar*>(pixels), image->width, image->height,
                         static_cast<qsizetype>(image->width) * 4, QImage::Format_ARGB32_Premultiplied);
    QImage straight = premultiplied.convertToFormat(QImage::Format_RGBA8888);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!straight.save(&buffer, "PNG")) return std::nullopt;
    CursorShape shape;
    shape.png.assign(encoded.begin(), encoded.end());
    double scale = x_->scale();
    shape.width = image->width / scale;
    shape.height = image->height / scale;
    shape.hotX = image->xhot / scale;
    shape.hotY = image->yhot / scale;
    return shape;
}

}  // namespace mirl::platform::x11
