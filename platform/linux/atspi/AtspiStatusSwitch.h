#pragma once
// The session's switch that tells toolkits to describe their apps on the accessibility bus. GTK apps
// always do; Qt apps only when the switch was on as they started (or when started with their own
// variable for it): Qt 6.4 reads the switch once, so an app that was running before it went on stays
// silent until it is started again.
//
// The switch outlives the program (the bus's launcher keeps it in the desktop's settings), so this
// object turns it on only for as long as it lives: it puts back the value that it found.
//
// Threads: made and destroyed on one thread; each of both asks the session bus and waits at most a few
// seconds, as the first request may start the accessibility bus. Without a session or accessibility
// bus the switch stays as it is and this logs one line.

namespace mirl::platform::atspi {

class StatusSwitch {
  public:
    StatusSwitch();
    ~StatusSwitch();
    StatusSwitch(const StatusSwitch&) = delete;
    StatusSwitch& operator=(const StatusSwitch&) = delete;

  private:
    /// Whether the switch was off and this turned it on.
    bool turnedOn_ = false;
};

}  // namespace mirl::platform::atspi
