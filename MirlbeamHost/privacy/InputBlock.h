#pragma once
// Swallows the person's own mouse and keyboard while the privacy curtain covers the screens, lets
// the input the program posts for the device pass, and gives the person at the computer the one way
// back: holding Esc or the left button for 3 seconds, or pressing Ctrl+Super+Q, gives the mouse and
// keyboard back, locks the screen at once and reports the take-back, once per start.
//
// Threads: `start` and `stop` on the curtain's thread. The grab's reports, the hold timer and the
// take-back run on the block's own queue ("mirlbeam.input-block"), where `onHold` and `onTakenBack`
// are called; their receiver hops to its own queue without waiting there. Set both before the first
// start. `start` blocks until the grab runs or has failed and the queue has taken the new start;
// `stop` until nothing of the old one can run any more (a take-back's lock request may hold it up
// to a second). The queue outlives the block.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "kit/base/Queue.h"
#include "platform/InputGrab.h"
#include "platform/ScreenLock.h"

namespace mirl {

/// True exactly while the block swallows the person's input, for the code that moves the cursor.
/// Written by the block and by the curtain as it goes down; it carries no other data. The person's
/// grabbed devices drive no cursor, so a warp never needs the mouse detached again, as it would
/// where the mouse stays attached to the cursor.
extern std::atomic<bool> localInputBlocked;

class InputBlock final {
  public:
    static constexpr Duration holdToTakeBack = 3s;
    static constexpr Duration holdCheckInterval = 100ms;

    InputBlock(Queue& queue, platform::InputGrab& grab, platform::ScreenLock& screenLock);
    ~InputBlock();
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

    /// With true when a hold starts, with false when it ends (also when none ran).
    std::function<void(bool held)> onHold;
    std::function<void()> onTakenBack;

    /// Stops what runs, then blocks (or with false only watches for the way back). True only when
    /// the person's input is now swallowed; when blocking was asked for and the grab could only
    /// watch, the way back still works.
    bool start(bool blocking);
    /// Ends blocking and watching; nothing when neither runs.
    void stop();

  private:
    void handle(std::uint64_t run, platform::LocalInput input);
    void holdStarts();
    void checkHold();
    void takeBack();

    Queue& queue_;
    platform::InputGrab& grab_;
    platform::ScreenLock& screenLock_;
    /// On the curtain's thread: which start the grab's reports belong to.
    std::uint64_t starts_ = 0;
    // On the queue.
    std::uint64_t run_ = 0;
    std::optional<TimePoint> heldSince_;
    bool isDone_ = false;
    RepeatingTimer holdTimer_;
};

}  // namespace mirl
