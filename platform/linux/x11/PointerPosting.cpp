// How `X11InputPoster` moves the pointer, presses its buttons and turns scrolled pixels into wheel
// clicks.

#include <cmath>
#include <cstdlib>

#include "platform/linux/x11/X11InputPoster.h"

namespace mirl::platform::x11 {

namespace {

/// Wheel buttons: up, down, left, right.
constexpr std::uint8_t wheelUp = 4, wheelDown = 5, wheelLeft = 6, wheelRight = 7;

}  // namespace

// Divides the server's pixels by the scale, the reverse of `moveTo`: at scale 2, pixel 300 is
// given as 150.
std::optional<Point> X11InputPoster::cursorPosition() {
    std::scoped_lock hold(lock_);
    auto pointer = x_->reply(xcb_query_pointer_reply, xcb_query_pointer(x_->get(), x_->root()));
    if (!pointer) return std::nullopt;
    double scale = x_->scale();
    return Point{pointer->root_x / scale, pointer->root_y / scale};
}

// Neither locks nor syncs, as its callers hold `lock_` and sync after their last event. Rounds to
// the nearest pixel: 10.5 at scale 1.5 is 15.75 and goes to 16, where a plain cast would give 15.
void X11InputPoster::moveTo(Point to) const {
    double scale = x_->scale();
    fake(XCB_MOTION_NOTIFY, 0, static_cast<std::int16_t>(std::lround(to.x * scale)),
         static_cast<std::int16_t>(std::lround(to.y * scale)));
}

void X11InputPoster::moveCursor(Point to) {
    std::scoped_lock hold(lock_);
    moveTo(to);
    sync();
}

void X11InputPoster::pressButton(MouseButton button, Point at) {
    std::scoped_lock hold(lock_);
    moveTo(at);
    fake(XCB_BUTTON_PRESS, buttonNumber(button));
    heldButtons_.at(button == MouseButton::left ? 0 : 1) = true;
    sync();
}

void X11InputPoster::releaseButton(MouseButton button, Point at) {
    std::scoped_lock hold(lock_);
    // The left button has slot 0 and any other shares slot 1. A release without a press recorded
    // here sends nothing, not even the move.
    bool& held = heldButtons_.at(button == MouseButton::left ? 0 : 1);
    if (!held) return;
    moveTo(at);
    fake(XCB_BUTTON_RELEASE, buttonNumber(button));
    held = false;
    sync();
}

void X11InputPoster::clicks(std::uint8_t button, int count) const {
    for (int i = 0; i < count; ++i) {
        fake(XCB_BUTTON_PRESS, button);
        fake(XCB_BUTTON_RELEASE, button);
    }
}

// Turns pixels into whole clicks and keeps the rest for the next call. If a click took 10 pixels,
// 25 would give 2 clicks and leave 5, and 5 more would give a third. Division truncates towards
// zero, so -25 gives 2 clicks the other way and leaves -5.
void X11InputPoster::scrollPixels(int dx, int dy) {
    std::scoped_lock hold(lock_);
    scrollX_ += dx;
    scrollY_ += dy;
    int across = scrollX_ / pixelsPerClick, down = scrollY_ / pixelsPerClick;
    scrollX_ -= across * pixelsPerClick;
    scrollY_ -= down * pixelsPerClick;
    // Zero picks `wheelDown` here, but with a count of zero nothing is posted.
    clicks(down > 0 ? wheelUp : wheelDown, std::abs(down));
    clicks(across > 0 ? wheelLeft : wheelRight, std::abs(across));
    sync();
}

void X11InputPoster::scrollLines(int dx, int dy) {
    std::scoped_lock hold(lock_);
    clicks(dy > 0 ? wheelUp : wheelDown, std::abs(dy));
    clicks(dx > 0 ? wheelLeft : wheelRight, std::abs(dx));
    sync();
}

// Drops the unused pixels, so that the next scroll does not start partway to a click.
void X11InputPoster::endScroll() {
    std::scoped_lock hold(lock_);
    scrollX_ = scrollY_ = 0;
}

}  // namespace mirl::platform::x11
