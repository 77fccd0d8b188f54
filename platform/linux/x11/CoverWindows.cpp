#include "platform/linux/x11/CoverWindows.h"

#include <xcb/shape.h>

#include <algorithm>

namespace mirl::platform::x11 {
namespace {

/// The colour a cover shows where its picture does not reach.
constexpr std::uint32_t black = 0;
/// `_NET_WM_BYPASS_COMPOSITOR`'s value for a window that the compositor must always composite.
constexpr std::uint32_t neverBypassCompositor = 2;

std::uint16_t side(double pixels) {
    return static_cast<std::uint16_t>(std::clamp(pixels, 1.0, 65535.0));
}

}  // namespace

void passInputThrough(xcb_connection_t* connection, xcb_window_t window) {
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window,
                         0, 0, 0, nullptr);
}

CoverWindows::CoverWindows(const XcbConnection& x, Rect pixels) : x_(x), pixels_(pixels) {
    window_ =
        makeWindow(x_.root(), static_cast<std::int16_t>(pixels.x), static_cast<std::int16_t>(pixels.y), true);
}

CoverWindows::~CoverWindows() {
    setOverlay(0);
    xcb_connection_t* c = x_.get();
    if (window_) xcb_destroy_window(c, window_);
    if (picture_) xcb_free_pixmap(c, picture_);
    xcb_flush(c);
}

xcb_window_t CoverWindows::makeWindow(xcb_window_t parent, std::int16_t x, std::int16_t y,
                                      bool overrideRedirect) const {
    xcb_connection_t* c = x_.get();
    xcb_window_t window = xcb_generate_id(c);
    std::uint32_t values[] = {picture_ ? picture_ : black, overrideRedirect ? 1U : 0U};
    std::uint32_t mask = (picture_ ? XCB_CW_BACK_PIXMAP : XCB_CW_BACK_PIXEL) | XCB_CW_OVERRIDE_REDIRECT;
    auto made = xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, window, parent, x, y, side(pixels_.width),
                                          side(pixels_.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                          XCB_COPY_FROM_PARENT, mask, values);
    if (!x_.succeeded(made)) return 0;
    passInputThrough(c, window);
    // A compositor would otherwise draw a cover that fills a screen straight to it, above everything
    // it composites: our own password prompt then stays hidden behind a stepped-down cover.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x_.atom("_NET_WM_BYPASS_COMPOSITOR"),
                        XCB_ATOM_CARDINAL, 32, 1, &neverBypassCompositor);
    xcb_map_window(c, window);
    xcb_flush(c);
    return window;
}

void CoverWindows::setOverlay(xcb_window_t overlay) {
    xcb_connection_t* c = x_.get();
    if (inOverlay_) xcb_destroy_window(c, inOverlay_);
    inOverlay_ = 0;
    // The overlay lies over the whole root at its origin.
    if (overlay)
        inOverlay_ = makeWindow(overlay, static_cast<std::int16_t>(pixels_.x),
                                static_cast<std::int16_t>(pixels_.y), false);
    xcb_flush(c);
}

void CoverWindows::raise() const {
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    if (window_) xcb_configure_window(x_.get(), window_, XCB_CONFIG_WINDOW_STACK_MODE, above);
    xcb_flush(x_.get());
}

void CoverWindows::placeBelow(xcb_window_t sibling) const {
    const std::uint32_t below[] = {sibling, XCB_STACK_MODE_BELOW};
    if (window_)
        x_.forget(xcb_configure_window_checked(
            x_.get(), window_, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, below));
    xcb_flush(x_.get());
}

void CoverWindows::paint(const std::optional<PixelRef>& picture) {
    xcb_connection_t* c = x_.get();
    if (!picture_) {
        picture_ = xcb_generate_id(c);
        const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        if (!x_.succeeded(xcb_create_pixmap_checked(c, screen->root_depth, picture_, x_.root(),
                                                    side(pixels_.width), side(pixels_.height)))) {
            picture_ = 0;
            return;
        }
    }
    xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t foreground[] = {black};
    xcb_create_gc(c, gc, picture_, XCB_GC_FOREGROUND, foreground);
    const xcb_rectangle_t all{0, 0, side(pixels_.width), side(pixels_.height)};
    xcb_poly_fill_rectangle(c, picture_, gc, 1, &all);
    xcb_free_gc(c, gc);
    if (picture && *picture && (*picture)->format() == PixelFormat::bgra) drawInto(*picture);
    const std::uint32_t background[] = {picture_};
    for (auto window : {window_, inOverlay_}) {
        if (!window) continue;
        xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXMAP, background);
        xcb_clear_area(c, 0, window, 0, 0, 0, 0);
    }
    xcb_flush(c);
}

void CoverWindows::drawInto(const PixelRef& picture) const {
    xcb_connection_t* c = x_.get();
    const Plane plane = picture->plane(0);
    int width = std::min(plane.width, int(pixels_.width));
    int height = std::min(plane.height, int(pixels_.height));
    int left = (int(pixels_.width) - width) / 2;
    int top = (int(pixels_.height) - height) / 2;
    // Requests are limited in length: the picture goes in bands of rows.
    auto longest = static_cast<int>(xcb_get_maximum_request_length(c)) * 4 - 64;
    int rowsPerBand = std::max(1, longest / std::max(1, width * 4));
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, picture_, 0, nullptr);
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::vector<std::uint8_t> band;
    for (int row = 0; row < height; row += rowsPerBand) {
        int rows = std::min(rowsPerBand, height - row);
        band.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(width) * 4);
        for (int r = 0; r < rows; ++r)
            std::copy_n(plane.data + static_cast<std::ptrdiff_t>(row + r) * plane.stride, width * 4,
                        band.data() + static_cast<std::ptrdiff_t>(r) * width * 4);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, picture_, gc, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(left),
                      static_cast<std::int16_t>(top + row), 0, screen->root_depth,
                      static_cast<std::uint32_t>(band.size()), band.data());
    }
    xcb_free_gc(c, gc);
}

}  // namespace mirl::platform::x11
