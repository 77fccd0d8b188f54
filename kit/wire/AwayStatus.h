#pragma once
// Whether this computer can be reached and used away from home.

#include <optional>
#include <vector>

#include "kit/base/Text.h"

namespace mirl {

struct AwayStatus {
    struct Problem {
        Text id;      ///< "tailscale", "locked", "autolock", "login", "filevault" or "power".
        Text title;   ///< A one-line heading.
        Text advice;  ///< One or two sentences on what to do.
        bool blocksNow = false;
        bool operator==(const Problem&) const = default;
    };

    std::vector<Text> addresses;  ///< Tunnel addresses, in the order found.
    std::vector<Problem> problems;
    std::optional<bool> hasTailscaleApp;
    bool operator==(const AwayStatus&) const = default;
};

}  // namespace mirl
