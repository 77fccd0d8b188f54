#include "platform/linux/x11/X11ScreenCovers.h"

#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <algorithm>

#include "kit/base/Log.h"
#include "platform/linux/x11/RandrScreens.h"
#include "platform/linux/x11/Xcb.h"

namespace mirl::platform::x11 {

X11ScreenCovers::X11ScreenCovers(Queue& queue, const std::string& display) : queue_(queue) {
    auto opened = XcbConnection::open(display);
    if (!opened) {
        log("curtain").warn("no X server to cover: {}", opened.error());
        return;
    }
    x_ = std::move(*opened);
    xcb_connection_t* c = x_->get();
    const auto* composite = xcb_get_extension_data(c, &xcb_composite_id);
    const auto* shape = xcb_get_extension_data(c, &xcb_shape_id);
    auto version = x_->reply(xcb_composite_query_version_reply, xcb_composite_query_version(c, 0, 3));
    hasComposite_ = composite && composite->present && shape && shape->present && version &&
                    (version->major_version > 0 || version->minor_version >= 3);
    if (!hasComposite_) log("curtain").warn("no Composite overlay: menus may show above the curtain");
    randrEvents_ = xcb_get_extension_data(c, &xcb_randr_id)->first_event;
    const std::uint32_t rootEvents[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_change_window_attributes(c, x_->root(), XCB_CW_EVENT_MASK, rootEvents);
    xcb_randr_select_input(c, x_->root(),
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    xcb_flush(c);
    watch_ = queue_.watchReadable(xcb_get_file_descriptor(c), alive_([this] { readEvents(); }));
}

X11ScreenCovers::~X11ScreenCovers() {
    uncover();
    hidePointer(false);
    watch_.reset();
}

bool X11ScreenCovers::cover(const std::vector<DisplayID>& screens, Painter paint) {
    if (!x_ || !x_->alive()) return false;
    paint_ = std::move(paint);
    auto shown = activeScreens(*x_);
    std::vector<Cover> made;
    for (auto screen : screens) {
        auto found = std::ranges::find(shown, screen, &Screen::output);
        if (found == shown.end()) continue;
        auto windows = std::make_unique<CoverWindows>(*x_, found->pixels);
        if (!windows->window()) continue;
        made.push_back({screen, std::move(windows)});
    }
    if (made.empty()) {
        uncover();
        return false;
    }
    // The old covers go only once the new ones are up.
    std::swap(covers_, made);
    if (!steppedDown_) holdOverlay(true);
    shapeOverlay();
    for (auto& cover : covers_) {
        cover.windows->setOverlay(steppedDown_ ? 0 : overlay_);
        cover.windows->raise();
    }
    repaint();
    made.clear();
    if (steppedDown_) placeBelowOurs();
    readQueuedSoon();
    return true;
}

void X11ScreenCovers::repaint() {
    for (auto& cover : covers_) {
        const auto& pixels = cover.windows->pixels();
        cover.windows->paint(paint_ ? paint_(cover.screen, int(pixels.width), int(pixels.height))
                                    : std::nullopt);
    }
}

void X11ScreenCovers::uncover() {
    covers_.clear();
    paint_ = nullptr;
    holdOverlay(false);
}

void X11ScreenCovers::stepDown(bool down) {
    if (steppedDown_ == down) return;
    steppedDown_ = down;
    if (covers_.empty()) return;
    if (!down) holdOverlay(true);
    for (auto& cover : covers_) {
        cover.windows->setOverlay(down ? 0 : overlay_);
        if (!down) cover.windows->raise();
    }
    if (down) {
        holdOverlay(false);
        placeBelowOurs();
    }
    repaint();
}

void X11ScreenCovers::hidePointer(bool hidden) {
    if (!x_ || pointerHidden_ == hidden) return;
    pointerHidden_ = hidden;
    // The server counts hides per client and shows the pointer again when the client goes.
    if (hidden)
        xcb_xfixes_hide_cursor(x_->get(), x_->root());
    else
        xcb_xfixes_show_cursor(x_->get(), x_->root());
    xcb_flush(x_->get());
}

void X11ScreenCovers::holdOverlay(bool held) {
    if (!x_ || !hasComposite_ || held == (overlay_ != 0)) return;
    xcb_connection_t* c = x_->get();
    if (!held) {
        // A compositor may go on painting into it.
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, overlay_, 0, 0, XCB_NONE);
        xcb_composite_release_overlay_window(c, x_->root());
        xcb_flush(c);
        overlay_ = 0;
        return;
    }
    auto answer =
        x_->reply(xcb_composite_get_overlay_window_reply, xcb_composite_get_overlay_window(c, x_->root()));
    if (!answer) return;
    overlay_ = answer->overlay_win;
    // The overlay itself would take every click otherwise.
    passInputThrough(c, overlay_);
    shapeOverlay();
}

void X11ScreenCovers::shapeOverlay() {
    if (!overlay_) return;
    // Without a compositor the overlay shows nothing of what lies below it: it must not reach
    // beyond the covered screens.
    std::vector<xcb_rectangle_t> covered;
    for (const auto& cover : covers_) {
        const auto& p = cover.windows->pixels();
        covered.push_back({static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y),
                           static_cast<std::uint16_t>(p.width), static_cast<std::uint16_t>(p.height)});
    }
    xcb_shape_rectangles(x_->get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         overlay_, 0, 0, static_cast<std::uint32_t>(covered.size()), covered.data());
    xcb_flush(x_->get());
}

void X11ScreenCovers::readEvents() {
    xcb_connection_t* c = x_->get();
    auto ours = [&](xcb_window_t window) {
        return std::ranges::any_of(covers_, [&](const Cover& cover) { return cover.windows->owns(window); });
    };
    // Acting on events takes round trips, whose replies can bring more events into XCB's queue,
    // which the socket will not announce again: read until none is left.
    for (bool more = true; more;) {
        more = false;
        bool restacked = false;
        bool screensChanged = false;
        std::vector<xcb_window_t> mapped;
        while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
            more = true;
            auto type = event->response_type & 0x7F;
            if (type == XCB_MAP_NOTIFY) {
                auto window = reinterpret_cast<const xcb_map_notify_event_t*>(event.get())->window;
                if (!ours(window)) {
                    restacked = true;
                    mapped.push_back(window);
                }
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                auto window = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get())->window;
                restacked = restacked || !ours(window);
            } else if (type == randrEvents_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                       type == randrEvents_ + XCB_RANDR_NOTIFY) {
                screensChanged = true;
            }
        }
        if (!x_->alive()) {
            log("curtain").warn("lost the X server; the covers are gone with it");
            watch_.reset();
            return;
        }
        if (restacked && !covers_.empty()) {
            if (!steppedDown_) {
                for (auto& cover : covers_) cover.windows->raise();
            } else {
                for (auto window : mapped)
                    if (isOurs(window)) placeBelow(window);
            }
        }
        if (screensChanged && onScreensChanged_) onScreensChanged_();
    }
}

void X11ScreenCovers::readQueuedSoon() {
    queue_.async(alive_([this] {
        if (x_ && watch_) readEvents();
    }));
}

void X11ScreenCovers::placeBelow(xcb_window_t window) {
    for (auto& cover : covers_) cover.windows->placeBelow(window);
}

void X11ScreenCovers::placeBelowOurs() {
    auto tree = x_->reply(xcb_query_tree_reply, xcb_query_tree(x_->get(), x_->root()));
    if (!tree) return;
    const auto* children = xcb_query_tree_children(tree.get());
    // From the top down: the first of ours is the topmost.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        auto child = children[i];
        bool cover = std::ranges::any_of(covers_, [&](const Cover& c) { return c.windows->owns(child); });
        if (cover) continue;
        auto attributes =
            x_->reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(x_->get(), child));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && isOurs(child)) {
            placeBelow(child);
            return;
        }
    }
}

bool X11ScreenCovers::isOurs(xcb_window_t window) const {
    xcb_connection_t* c = x_->get();
    auto pid = static_cast<std::int32_t>(::getpid());
    if (windowPid(c, window) == pid) return true;
    auto tree = x_->reply(xcb_query_tree_reply, xcb_query_tree(c, window));
    if (!tree) return false;
    const auto* children = xcb_query_tree_children(tree.get());
    return std::any_of(children, children + xcb_query_tree_children_length(tree.get()),
                       [&](xcb_window_t child) { return windowPid(c, child) == pid; });
}

}  // namespace mirl::platform::x11
