#pragma once
// For programs started through GLib's spawn: runs in the child between fork and exec, so that what
// this program ignores or blocks does not reach the program it starts.

namespace mirl::platform {

/// A `GSpawnChildSetupFunc`: every signal at its default, none blocked.
void resetChildSignals(void* unused);

}  // namespace mirl::platform
