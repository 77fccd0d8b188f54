#include "MirlbeamHost/shell/PanelTexts.h"

#include <algorithm>

namespace mirl::panel {
namespace {

/// The one problem nobody can fix from here: a disk that waits for its password after a restart.
constexpr const char* diskProblem = "filevault";

}  // namespace

std::string sharingTitle(bool isSharing) {
    return isSharing ? "Sharing is on" : "Sharing is off";
}

std::string sharingSubtitle(bool isSharing, bool isChecked,
                            const std::vector<AwayStatus::Problem>& problems) {
    if (!isSharing) return "No device can connect";
    bool blocked = std::ranges::any_of(problems, [](const auto& problem) { return problem.blocksNow; });
    if (isChecked && !blocked) return "Reachable at home and away";
    return "Reachable at home";
}

std::vector<std::string> activityLines(const HostServer::Activity& activity) {
    std::vector<std::string> parts{activity.app ? "Viewing " + *activity.app : "Choosing a window"};
    if (activity.milliseconds) parts.push_back(std::to_string(*activity.milliseconds) + " ms");
    if (activity.framesPerSecond) parts.push_back(std::to_string(*activity.framesPerSecond) + " fps");
    std::vector<std::string> lines;
    for (auto count = parts.size(); count > 0; --count) {
        std::string line = parts[0];
        for (std::size_t i = 1; i < count; ++i) line += partSeparator + parts[i];
        lines.push_back(std::move(line));
    }
    return lines;
}

const MirlTheme::Colour& qualityColour(const HostServer::Activity& activity) {
    if (activity.milliseconds && *activity.milliseconds >= fairMilliseconds) return MirlTheme::fair;
    return MirlTheme::good;
}

std::vector<AwayStatus::Problem> fixableProblems(const std::vector<AwayStatus::Problem>& problems) {
    std::vector<AwayStatus::Problem> fixable;
    std::ranges::copy_if(problems, std::back_inserter(fixable),
                         [](const auto& problem) { return problem.id != diskProblem; });
    return fixable;
}

std::string reachabilitySummary(bool isChecked, const std::vector<AwayStatus::Problem>& problems) {
    if (!isChecked) return "Checking…";
    if (auto fixable = fixableProblems(problems).size(); fixable > 0)
        return std::to_string(fixable) + " to fix";
    if (problems.empty()) return "All good";
    return std::to_string(problems.size()) + (problems.size() == 1 ? " note" : " notes");
}

const MirlTheme::Colour& reachabilityColour(const std::vector<AwayStatus::Problem>& problems) {
    if (!fixableProblems(problems).empty()) return MirlTheme::warning;
    if (problems.empty()) return MirlTheme::success;
    return MirlTheme::secondary;
}

std::optional<std::string> fixTitle(const std::string& problemID) {
    if (problemID == "login") return "Turn On Open at Login";
    if (problemID == "power") return "Open Energy Settings";
    if (problemID == "tailscale") return "Open Tailscale";
    return std::nullopt;
}

}  // namespace mirl::panel
