#pragma once
// What the accessibility bus shows of another app, printed for the developer who writes its sidebar
// command: its menu bar as an indented tree, and the element tree of a window. One element a line,
// each ended by a line feed; a missing attribute never stops a dump.
//
// Threads: one at a time (the developer modes run alone on the main thread); the deep flag is the
// process's.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/Geometry.h"
#include "platform/Accessibility.h"
#include "platform/WindowServer.h"

namespace mirl {

/// Widens the layout dump's limits: deeper trees, more children, and the texts of buttons at any depth.
void setDeepDump(bool deep);
bool deepDump();

/// The menu tree of the first running app with this app id. `filter` holds lower-case words: with
/// any, only the items whose title contains one of them are printed, though all are searched.
void dumpMenus(platform::Accessibility& accessibility, platform::WindowServer& windowServer,
               std::string_view appID, const std::vector<std::string>& filter, std::ostream& out);
/// One menu element at this depth and, down to a limit, its descendants.
void dumpMenu(platform::Accessibility& accessibility, const platform::AccessibleElement& element, int depth,
              const std::vector<std::string>& filter, std::ostream& out);
/// One element (a window at depth 0) and, within the limits, its descendants.
void dumpLayout(platform::Accessibility& accessibility, const platform::AccessibleElement& element, int depth,
                std::ostream& out);
/// "x,y widthxheight", each truncated toward zero: 10,20 300x400.
std::string frameText(const Rect& frame);

}  // namespace mirl
