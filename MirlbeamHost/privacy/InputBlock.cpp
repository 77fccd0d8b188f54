#include "MirlbeamHost/privacy/InputBlock.h"

#include "kit/base/Log.h"

namespace mirl {

std::atomic<bool> localInputBlocked{false};

using platform::InputGrab;
using platform::LocalInput;

InputBlock::InputBlock(Queue& queue, InputGrab& grab, platform::ScreenLock& screenLock)
    : queue_(queue), grab_(grab), screenLock_(screenLock) {}

InputBlock::~InputBlock() {
    stop();
}

bool InputBlock::start(bool blocking) {
    localInputBlocked.store(false, std::memory_order_relaxed);
    stop();
    auto run = ++starts_;
    queue_.sync([&] {
        run_ = run;
        heldSince_.reset();
        isDone_ = false;
    });
    auto running = grab_.start(
        blocking ? InputGrab::Mode::block : InputGrab::Mode::watch,
        [this, run](LocalInput input) { queue_.async([this, run, input] { handle(run, input); }); });
    bool ok = blocking && running == InputGrab::Mode::block;
    // Grabbed devices drive no cursor, so there is no mouse to detach from it here, nor to attach
    // again at a take-back.
    if (!running) log("block").warn("the person's input is neither blocked nor watched");
    // On the queue: a take-back that came as soon as the grab ran has already cleared the flag.
    queue_.sync([&] {
        ok = ok && !isDone_;
        localInputBlocked.store(ok, std::memory_order_relaxed);
    });
    return ok;
}

void InputBlock::stop() {
    localInputBlocked.store(false, std::memory_order_relaxed);
    // First on the queue, so that no take-back gives the grab back while it is being ended, and no
    // report of this run still counts.
    queue_.sync([this] {
        run_ = 0;
        heldSince_.reset();
        holdTimer_.cancel();
    });
    grab_.stop();
    // The grab reports nothing more; what it reported before runs now, and finds no run.
    queue_.sync([] {});
}

void InputBlock::handle(std::uint64_t run, LocalInput input) {
    if (run != run_ || isDone_) return;
    switch (input) {
        case LocalInput::takeBackChord:
            takeBack();
            break;
        case LocalInput::escapeDown:
        case LocalInput::leftButtonDown:
            // A repeated key during a hold changes nothing.
            if (!heldSince_) holdStarts();
            break;
        case LocalInput::escapeUp:
        case LocalInput::leftButtonUp:
            heldSince_.reset();
            holdTimer_.cancel();
            if (onHold) onHold(false);
            break;
    }
}

void InputBlock::holdStarts() {
    heldSince_ = queue_.clock().now();
    holdTimer_ = RepeatingTimer(queue_, holdCheckInterval, [this] { checkHold(); });
    if (onHold) onHold(true);
}

void InputBlock::checkHold() {
    if (heldSince_ && queue_.clock().now() - *heldSince_ >= holdToTakeBack) takeBack();
}

void InputBlock::takeBack() {
    if (isDone_) return;
    // The hold ends with the take-back: its release comes after the block stopped listening.
    bool wasHolding = heldSince_.has_value();
    heldSince_.reset();
    holdTimer_.cancel();
    isDone_ = true;
    localInputBlocked.store(false, std::memory_order_relaxed);
    // Before the lock: a screen locker cannot take the keyboard while we hold it.
    grab_.release();
    log("block").info("the person at the computer took it back");
    if (wasHolding && onHold) onHold(false);
    if (!screenLock_.lockNow())
        log("block").warn("the screen could not be locked; the owner must prove who they are");
    if (onTakenBack) onTakenBack();
}

}  // namespace mirl
