#pragma once
// The name by which people know this computer: the desktop's pretty host name, else the host name.

#include <optional>
#include <string>

namespace mirl::platform {

/// Nothing when the system gives no name at all. Blocks briefly on the system bus; call it off the
/// main thread's busy paths.
std::optional<std::string> computerName();

}  // namespace mirl::platform
