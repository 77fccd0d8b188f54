#pragma once
// The terminals a host keeps for its device, as the device is told of them.

#include <cstdint>
#include <vector>

#include "kit/base/Text.h"

namespace mirl {

struct TerminalInfo {
    std::uint32_t id = 0;
    Text title;  ///< The foreground process's name, or "shell".
    bool operator==(const TerminalInfo&) const = default;
};

struct TerminalList {
    bool isAllowed = false;
    std::vector<TerminalInfo> terminals;  ///< Sorted by id; empty when not allowed.
    bool operator==(const TerminalList&) const = default;
};

}  // namespace mirl
