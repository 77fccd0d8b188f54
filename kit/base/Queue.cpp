#include "kit/base/Queue.h"

#include <atomic>

namespace mirl {

SystemClock& SystemClock::shared() {
    static SystemClock clock;
    return clock;
}

struct RepeatingTimer::State {
    Queue* queue;
    Duration interval;
    Task tick;
    TimePoint next;
    std::atomic<bool> cancelled = false;
};

RepeatingTimer::RepeatingTimer(Queue& queue, Duration interval, Task tick)
    : state_(std::make_shared<State>()) {
    state_->queue = &queue;
    state_->interval = interval;
    state_->tick = std::move(tick);
    state_->next = queue.clock().now() + interval;
    schedule(state_);
}

RepeatingTimer& RepeatingTimer::operator=(RepeatingTimer&& other) noexcept {
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void RepeatingTimer::cancel() {
    if (!state_) return;
    state_->cancelled = true;
    state_.reset();
}

void RepeatingTimer::schedule(const std::shared_ptr<State>& state) {
    auto now = state->queue->clock().now();
    auto delay = state->next > now ? state->next - now : Duration::zero();
    state->queue->after(delay, [state] {
        if (state->cancelled) return;
        state->tick();
        if (state->cancelled) return;
        auto late = state->queue->clock().now();
        state->next += state->interval;
        if (state->next <= late) state->next = late + state->interval;
        schedule(state);
    });
}

}  // namespace mirl
