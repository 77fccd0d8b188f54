#pragma once
// When the display server has read what the program handed it to show. The toolkit draws a window
// into memory that it shares with the display server; a picture drawn into that memory while the
// server still reads the last one would show torn. A view that draws its next picture at once,
// between the toolkit's own paints, marks what it handed over and waits for the mark before it
// draws into the same memory again. The mark's answer comes back while the picture is on its way,
// so that by the next picture the wait is usually over.
//
// Threads: the main thread, where the toolkit draws.

namespace mirl::platform {

class PaintFence {
  public:
    virtual ~PaintFence() = default;
    /// Marks everything handed to the display server so far; an earlier mark is dropped.
    virtual void mark() = 0;
    /// Blocks until the server has read everything up to the last mark (or, without one, up to
    /// now: one round trip). False when the server cannot say, and nothing may be drawn.
    virtual bool waitForMark() = 0;
};

}  // namespace mirl::platform
