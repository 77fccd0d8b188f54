#pragma once
// Pages of the desktop's own settings program that the program's windows send the user to: where the
// displays are arranged, where the screen lock and the screen saver are set, and the power settings.
//
// Threads: the main thread. `open` starts a program and returns at once; it does not wait for it.

namespace mirl::platform {

enum class SettingsPage {
    /// The arrangement of the displays, the invisible one among them.
    displays,
    /// When the screen saver starts, the display turns off and the screen locks.
    lockScreen,
    /// Power and battery.
    energy,
};

class SettingsPages {
  public:
    virtual ~SettingsPages() = default;
    /// Opens the page in the running desktop's settings program. False when this desktop has no
    /// such page or its program could not be started; the caller then says what to change.
    virtual bool open(SettingsPage page) = 0;
};

}  // namespace mirl::platform
