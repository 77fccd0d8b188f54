#pragma once
// Whether a process holds the master side of a pseudo-terminal: every terminal emulator does, and so
// does any app with a terminal inside it. Either gives whoever types into its windows a shell.
//
// Threads: any. It reads the process's open descriptors from procfs; nothing else.

#include <cstdint>

namespace mirl::platform {

/// False also when the process is gone or its descriptors cannot be read (another user's process).
bool holdsPseudoTerminal(std::int32_t pid);

}  // namespace mirl::platform
