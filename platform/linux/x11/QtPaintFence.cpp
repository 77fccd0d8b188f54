/*
 * Uses a cheap request with a reply as a marker in the toolkit's request stream. `mark` sends it
 * and keeps its sequence number; `waitForMark` blocks until that reply comes or the connection
 * fails.
 */
#include "platform/linux/x11/QtPaintFence.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>

namespace mirl::platform::x11 {

std::unique_ptr<QtPaintFence> QtPaintFence::make() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    auto* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return nullptr;
    return std::unique_ptr<QtPaintFence>(new QtPaintFence(connection));
}

QtPaintFence::~QtPaintFence() {
    drop();
}

void QtPaintFence::drop() {
    // A reply nobody collects would stay in xcb's memory, so an abandoned mark is discarded
    // explicitly.
    if (pending_) xcb_discard_reply(connection_, *pending_);
    pending_.reset();
}

void QtPaintFence::mark() {
    drop();
    pending_ = xcb_get_input_focus(connection_).sequence;
    // Out at once, behind the image it marks, so that the answer is on its way meanwhile.
    xcb_flush(connection_);
}

bool QtPaintFence::waitForMark() {
    if (!pending_) pending_ = xcb_get_input_focus(connection_).sequence;
    xcb_get_input_focus_cookie_t cookie{*pending_};
    // Cleared before the wait, since a reply can be collected only once and `drop` must not
    // discard it afterwards.
    pending_.reset();
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_get_input_focus_reply(connection_, cookie, &error);
    std::free(error);
    bool answered = reply != nullptr;
    std::free(reply);
    return answered;
}

}  // namespace mirl::platform::x11
