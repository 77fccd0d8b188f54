#pragma once
// Small helpers for the system calls that the services below make.

#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include "kit/base/UniqueFd.h"

namespace mirl::platform {

using mirl::UniqueFd;

/// The system's text for an `errno` value.
inline std::string errorText(int code) {
    char buffer[256];
    // The GNU form returns the text, which may or may not be in the buffer.
    return strerror_r(code, buffer, sizeof buffer);
}

}  // namespace mirl::platform
