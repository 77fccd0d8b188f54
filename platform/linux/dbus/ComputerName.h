#pragma once
// Where this computer's name comes from: the host-name service's pretty name, else the one that
// /etc/machine-info keeps, else the kernel's host name. `computerName()` is in platform/ComputerName.h.

#include <optional>
#include <string>
#include <string_view>

namespace mirl::platform {

/// The value of `PRETTY_HOSTNAME` in the text of a machine-info file, read as the shell reads the
/// assignment (quotes and backslashes); the last one counts. Nothing when there is none or it is empty.
std::optional<std::string> prettyHostnameIn(std::string_view machineInfo);

}  // namespace mirl::platform
