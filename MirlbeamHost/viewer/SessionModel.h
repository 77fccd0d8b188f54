#pragma once
// What the viewer's session shows the views: every property they may read, and the names by which
// the session announces a change to one of them.
//
// Threads: the main queue only, like the session that owns it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MirlbeamHost/viewer/Icon.h"
#include "MirlbeamHost/viewer/MirlTab.h"
#include "MirlbeamHost/viewer/PairedMacs.h"
#include "MirlbeamHost/viewer/SessionTypes.h"
#include "kit/base/Clock.h"
#include "kit/base/Geometry.h"
#include "kit/wire/Message.h"

namespace mirl {

/// The observable properties.
enum class SessionProperty {
    hosts,
    hostIDs,
    phase,
    hostName,
    windows,
    windowlessApps,
    installedApps,
    lastError,
    trouble,
    tabs,
    activeTabID,
    icons,
    mirlSize,
    fit,
    isTyping,
    windowRect,
    caret,
    justSent,
    caretMoves,
    commandHeld,
    fullMirlSize,
    isPreparing,
    hasSidebar,
    currentBundleID,
    linkState,
    milliseconds,
    isAway,
    trips,
    lastAnswer,
    connection,
    hasKeyboard,
    isOnline,
    hasTailscale,
    nearbySettles,
    paired,
    target,
    privacy,
    privacyProblem,
    privacyChanges,
    isResuming,
    resumeAttempts,
    wasReplaced,
    resumingName,
    hostID,
    sentTabs,
    knownApps,
    terminals,
    isTerminalUnlocked,
    isUnlocking,
    declinedUnlock,
    cursor,
};

/// The observable state, read by the views. Grouped by size, not by meaning.
struct SessionModel {
    std::vector<HostEntry> hosts;  ///< Sorted by name.
    std::map<std::string, std::string> hostIDs;
    Phase phase;
    Text hostName;
    std::vector<WindowInfo> windows;
    std::vector<AppInfo> windowlessApps;
    std::vector<AppInfo> installedApps;
    std::optional<Text> lastError;
    std::optional<Trouble> trouble;
    std::vector<MirlTab> tabs;
    std::optional<TabID> activeTabID;
    std::map<std::string, Icon> icons;
    Size mirlSize;
    PictureRect windowRect = PictureRect::full();
    std::optional<CaretStatus> caret;
    std::string justSent;
    std::int64_t caretMoves = 0;
    Size fullMirlSize;
    std::optional<Text> currentBundleID;
    std::optional<std::int64_t> milliseconds;
    std::vector<std::int64_t> trips;
    TimePoint lastAnswer;
    TimePoint nearbySettles;
    PairedMacs paired;
    std::optional<Target> target;
    std::optional<PrivacyState> privacy;
    std::optional<Text> privacyProblem;
    std::int64_t privacyChanges = 0;
    Text resumingName;
    std::optional<std::string> hostID;
    std::optional<std::vector<AppInfo>> sentTabs;
    std::vector<AppInfo> knownApps;
    TerminalList terminals;
    std::optional<Cursor> cursor;
    Fit fit = Fit::large;
    LinkState linkState = LinkState::live;
    int resumeAttempts = 0;
    bool isTyping = false;
    bool commandHeld = false;
    bool isPreparing = false;
    bool hasSidebar = false;
    bool isAway = false;
    bool hasKeyboard = false;
    bool isOnline = true;
    bool hasTailscale = false;
    bool isResuming = false;
    bool wasReplaced = false;
    bool isTerminalUnlocked = false;
    bool isUnlocking = false;
    bool declinedUnlock = false;
};

}  // namespace mirl
