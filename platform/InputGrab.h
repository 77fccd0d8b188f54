#pragma once
// The person's own mouse and keyboard, taken away from every app while the screen is covered, and
// the few things they do that still reach us: Esc, the left button, and Ctrl+Super+Q.
//
// Blocking takes every device of the person's; input that programs post (ours for the device, or
// any other program's) comes from other devices and passes. Watching takes nothing and only
// listens. Either way what programs post is never reported. The display server gives a process's
// devices back when it dies, so the person is never left without input, whatever happens here.
//
// Threads: `start`, `release` and `stop` are called from one thread at a time, never from the
// callback. A thread of its own, with its own connection to the display server, holds the grab and
// calls `onInput` there, in the order the person acted. `start` blocks until that thread grabs or
// watches, or has failed: a few round trips, and up to half a second more for each device that
// another program holds for a moment (an open menu). `release` and `stop` take a round trip.

#include <cstdint>
#include <functional>
#include <optional>

namespace mirl::platform {

enum class LocalInput : std::uint8_t {
    escapeDown,
    escapeUp,
    leftButtonDown,
    leftButtonUp,
    /// Q pressed with Ctrl and Super held, whatever else is held too.
    takeBackChord,
};

class InputGrab {
  public:
    enum class Mode : std::uint8_t { block, watch };
    using OnInput = std::function<void(LocalInput)>;

    virtual ~InputGrab() = default;

    /// Ends what runs, then blocks or watches. Gives what runs now: `watch` when blocking was asked
    /// for but a device could not be taken (then nothing is taken), nothing when no display server
    /// lets us watch (then nothing is reported).
    virtual std::optional<Mode> start(Mode mode, OnInput onInput) = 0;
    /// From blocking to watching: the person's devices are the apps' again once it returns. Nothing
    /// when not blocking.
    virtual void release() = 0;
    /// Ends the grab and the watch; once it returns nothing more is reported. Nothing when idle.
    virtual void stop() = 0;
};

}  // namespace mirl::platform
