#include "MirlbeamHost/input/Pointer.h"

namespace mirl {

Pointer::Pointer(platform::PointerWatch& watch, const Clock& clock)
    : watch_(watch), shared_(std::make_shared<Shared>(clock)) {}

void Pointer::setOnPersonsMouse(std::function<void()> callback) {
    std::lock_guard hold(shared_->lock);
    shared_->onPersonsMouse = std::move(callback);
}

void Pointer::start() {
    std::call_once(started_, [this] { watch_.start([shared = shared_] { shared->personsMouseEvent(); }); });
}

bool Pointer::movedWithin(Duration span) const {
    std::lock_guard hold(shared_->lock);
    std::optional<TimePoint> moved = shared_->lastMoved;
    return moved && shared_->clock.now() - *moved < span;
}

void Pointer::Shared::personsMouseEvent() {
    // Called under the lock, so that a callback that was cleared is never called again.
    std::lock_guard hold(lock);
    lastMoved = clock.now();
    if (onPersonsMouse) onPersonsMouse();
}

}  // namespace mirl
