#pragma once
// Whether a process holds the master side of a pseudo-terminal: every terminal emulator does, and so
// does any app with a terminal inside it. Either gives whoever types into its windows a shell.
//
// Threads: any. It reads the process's open descriptors from procfs; nothing else.

#include <cstdint>

namespace mirl::platform {

/// True also when its descriptors cannot be read (another account's process, or one that is gone):
/// what cannot be looked into may give a shell.
bool holdsPseudoTerminal(std::int32_t pid);

}  // namespace mirl::platform
