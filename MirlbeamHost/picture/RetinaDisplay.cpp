#include "MirlbeamHost/picture/RetinaDisplay.h"

#include <string>
#include <utility>

namespace mirl {

RetinaDisplay::RetinaDisplay(platform::Displays& displays, platform::Defaults& defaults, SleepFunction sleep)
    : displays_(displays), defaults_(defaults), sleep_(std::move(sleep)) {
    displays_.removeLeftover(std::string(name));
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
        remove();
        return false;
    }
    placeOnce();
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

void RetinaDisplay::remove() {
    std::unique_ptr<platform::VirtualDisplay> removed;
    {
        std::lock_guard guard(lock_);
        removed = std::move(display_);
    }
    // Destroyed outside the lock: removal reconfigures the desktop, and capture queues asking for
    // the bounds meanwhile get none at once.
}

}  // namespace mirl
