#pragma once
// The idle lock of Xfce's own screen saver, from the settings daemon of Xfce on the session bus: how
// many idle minutes before the screen saver starts, and whether and how many minutes after that it
// locks. It counts only while that screen saver runs (its name is on the bus). Settings it has not
// been given, or a channel the daemon cannot give, read as the screen saver's own defaults, which it
// then goes by; a daemon that does not answer in time reads as no lock. The display's sleep is left
// to the X server, whose timers Xfce's power manager sets.
//
// Threads: any. Each read opens its own connection to the session bus and makes two calls, each
// waiting at most a fifth of a second.

#include <string_view>

#include "platform/linux/IdleLockParts.h"

namespace mirl::platform {

/// All absent unless `currentDesktop` (as in XDG_CURRENT_DESKTOP) names Xfce and its screen saver runs.
DesktopIdleLock readXfceIdleLock(std::string_view currentDesktop);

/// Whether `currentDesktop` names Xfce.
bool isXfce(std::string_view currentDesktop);

}  // namespace mirl::platform
