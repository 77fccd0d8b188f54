#include "MirlbeamHost/picture/RetinaDisplay.h"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace mirl {

RetinaDisplay::RetinaDisplay(platform::Displays& displays, platform::Defaults& defaults, SleepFunction sleep)
    : displays_(displays), defaults_(defaults), sleep_(std::move(sleep)) {
    auto moved = displays_.removeLeftover(std::string(name));
    leftBehind_.insert(moved.begin(), moved.end());
}

std::optional<Rect> RetinaDisplay::onlineBoundsLocked() const {
    if (!display_) return std::nullopt;
    auto id = display_->id();
    if (!displays_.isActive(id)) return std::nullopt;
    auto rect = displays_.bounds(id);
    if (!rect || rect->isEmpty()) return std::nullopt;
    return rect;
}

bool RetinaDisplay::isOnlineLocked() const {
    return onlineBoundsLocked().has_value();
}

std::optional<Rect> RetinaDisplay::bounds() const {
    std::lock_guard guard(lock_);
    // Asked at every size check of a stream: each question is a round of requests to the window server.
    return onlineBoundsLocked();
}

double RetinaDisplay::pixelsPerPoint() const {
    std::lock_guard guard(lock_);
    if (display_) return displays_.pixelsPerPoint(display_->id());
    if (auto main = displays_.mainDisplay()) return displays_.pixelsPerPoint(*main);
    return 1;
}

std::optional<platform::DisplayID> RetinaDisplay::displayID() const {
    std::lock_guard guard(lock_);
    if (!display_) return std::nullopt;
    return display_->id();
}

platform::VirtualDisplaySpec RetinaDisplay::spec() {
    return {
        .name = std::string(name),
        .vendor = vendor,
        .product = product,
        .serial = serial,
        .width = widthPoints,
        .height = heightPoints,
        .refreshHz = refreshHz,
    };
}

bool RetinaDisplay::create() {
    if (!displays_.canAddVirtual()) return false;
    auto added = displays_.addVirtual(spec());
    if (!added) return false;
    std::unique_ptr<platform::VirtualDisplay> previous;
    {
        std::lock_guard guard(lock_);
        previous = std::exchange(display_, std::move(added));
    }
    previous.reset();

    bool online = false;
    for (int look = 0; look < onlineLooks && !online; ++look) {
        {
            std::lock_guard guard(lock_);
            online = isOnlineLocked();
        }
        if (!online) sleep_(onlineLookInterval);
    }
    if (!online) {
        // Never online, so it stood nowhere: nothing of its place is kept.
        std::unique_ptr<platform::VirtualDisplay> gone;
        std::lock_guard guard(lock_);
        gone = std::move(display_);
        return false;
    }
    placeOnce();
    placeAsBefore();
    return bounds().has_value();
}

void RetinaDisplay::placeOnce() {
    if (defaults_.boolean(placedKey)) return;
    // Marked before trying, so that a placement that fails is never tried again and a place the
    // user chose later is kept.
    defaults_.setBoolean(placedKey, true);
    auto main = displays_.mainDisplay();
    auto mainBounds = main ? displays_.bounds(*main) : std::nullopt;
    auto id = displayID();
    if (!mainBounds || !id) return;
    // X11 has no negative coordinates: the screen touches the main one at its bottom-right corner.
    displays_.setOrigin(*id, {mainBounds->maxX(), mainBounds->maxY()});
    sleep_(placementPause);
}

namespace {

/// Two rectangles that meet along an edge or at a corner without overlapping.
bool touches(const Rect& a, const Rect& b) {
    return !a.intersects(b) && a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() &&
           b.minY() <= a.maxY();
}

std::optional<Point> readPlace(std::string_view text) {
    auto comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    double x = 0, y = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto first = std::from_chars(begin, begin + comma, x);
    auto second = std::from_chars(begin + comma + 1, end, y);
    if (first.ec != std::errc() || first.ptr != begin + comma || second.ec != std::errc() ||
        second.ptr != end || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return Point{x, y};
}

std::string placeText(Point place) {
    char text[64];
    auto end = std::to_chars(std::begin(text), std::end(text), place.x).ptr;
    *end++ = ',';
    end = std::to_chars(end, std::end(text), place.y).ptr;
    return std::string(text, end);
}

}  // namespace

void RetinaDisplay::placeAsBefore() {
    auto stored = defaults_.string(placeKey);
    auto place = stored ? readPlace(*stored) : std::nullopt;
    auto id = displayID();
    auto now = bounds();
    auto main = displays_.mainDisplay();
    auto mainBounds = main ? displays_.bounds(*main) : std::nullopt;
    if (!place || !id || !now || !mainBounds || now->origin() == *place) return;
    Rect there{place->x, place->y, now->width, now->height};
    if (!touches(there, *mainBounds)) return;
    for (auto other : displays_.online()) {
        auto rect = other == *id ? std::nullopt : displays_.bounds(other);
        if (rect && rect->intersects(there)) return;
    }
    displays_.setOrigin(*id, *place);
}

void RetinaDisplay::remove() {
    std::unique_ptr<platform::VirtualDisplay> removed;
    std::optional<Rect> where;
    {
        std::lock_guard guard(lock_);
        where = onlineBoundsLocked();
        removed = std::move(display_);
    }
    if (where) defaults_.setString(placeKey, placeText(where->origin()));
    // Destroyed outside the lock: removal reconfigures the desktop, and capture queues asking for
    // the bounds meanwhile get none at once.
}

}  // namespace mirl
