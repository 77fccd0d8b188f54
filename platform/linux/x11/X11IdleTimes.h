#pragma once
// The X server's own idle timers: its screen saver's timeout, and when display power management is on,
// the first of its standby, suspend and off timeouts.
//
// Threads: any; two round trips on the shared connection. A server without power management, or one
// that does not answer, reads as timers that are off.

#include "platform/linux/IdleLockParts.h"
#include "platform/linux/x11/XcbConnection.h"

namespace mirl::platform::x11 {

ServerIdleTimes readServerIdleTimes(const XcbConnection& x);

/// Minutes, rounded up, until the display first leaves full power, from the standby, suspend and off
/// timeouts in seconds (0 for a step that is off); 0 when all are off.
int firstPowerStepMinutes(int standby, int suspend, int off);

}  // namespace mirl::platform::x11
