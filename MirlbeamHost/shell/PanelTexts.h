#pragma once
// The panel's words and colours that follow from the model alone: the sharing subtitle, the connected
// device's detail line, the reachability summary and its colour, and the fix button of a problem.
// Pure functions, so that the rules can be read and tested apart from the drawing.
//
// Threads: any.

#include <optional>
#include <string>
#include <vector>

#include "MirlbeamHost/server/HostServer.h"
#include "kit/base/MirlTheme.h"
#include "kit/wire/AwayStatus.h"

namespace mirl::panel {

/// Links at or above this round trip are fair rather than good.
inline constexpr std::int64_t fairMilliseconds = 120;
/// Between the parts of the detail line.
inline constexpr const char* partSeparator = " · ";

std::string sharingTitle(bool isSharing);
std::string sharingSubtitle(bool isSharing, bool isChecked, const std::vector<AwayStatus::Problem>& problems);

/// The detail line with all its parts, then with one part fewer, down to the first part alone: the
/// panel shows the first that fits.
std::vector<std::string> activityLines(const HostServer::Activity& activity);
const MirlTheme::Colour& qualityColour(const HostServer::Activity& activity);

/// The problems the person can do something about: all but the disk's password after a restart.
std::vector<AwayStatus::Problem> fixableProblems(const std::vector<AwayStatus::Problem>& problems);
std::string reachabilitySummary(bool isChecked, const std::vector<AwayStatus::Problem>& problems);
const MirlTheme::Colour& reachabilityColour(const std::vector<AwayStatus::Problem>& problems);
/// The title of the button that fixes the problem; nothing for problems without one.
std::optional<std::string> fixTitle(const std::string& problemID);

}  // namespace mirl::panel
