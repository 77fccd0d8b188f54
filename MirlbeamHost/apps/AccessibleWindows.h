#pragma once
// The accessibility side of a window: an element's children and frame, the element of a window that
// the window server knows by its id, and an app's largest window.
//
// Threads: any; each call asks the app afresh and keeps nothing. An app that does not answer, or an
// element that is gone, reads as not found: nothing, an empty list or no frame.

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/base/Geometry.h"
#include "platform/Accessibility.h"
#include "platform/WindowServer.h"

namespace mirl {

/// Toolkits disagree on whether a window's accessible frame counts the window manager's title bar
/// and borders (the window server's frame never does), so a window's frame may lie this many points
/// off its bounds on any side and still be the same window. Two windows of one app that close
/// together are told apart by their titles first.
constexpr double decorationTolerance = 40;

/// In the element's order; empty when it has none or is gone.
std::vector<platform::AccessibleElement> axChildren(platform::Accessibility& accessibility,
                                                    const platform::AccessibleElement& element);
std::optional<Rect> axFrame(platform::Accessibility& accessibility,
                            const platform::AccessibleElement& element);

/// The accessible window of the process for this window of the window server: the first whose name is
/// the window's title and whose frame matches its bounds, else the first with that title, else the
/// first whose frame matches; nothing when none does, or the window is not the process's.
std::optional<platform::AccessibleElement> accessibleWindow(platform::Accessibility& accessibility,
                                                            platform::WindowServer& windowServer,
                                                            platform::WindowID windowID, std::int32_t pid);

/// The process's accessible window of the largest area, the earliest among equal ones; a window
/// without a frame counts as empty. Nothing when it has no windows.
std::optional<platform::AccessibleElement> largestWindow(platform::Accessibility& accessibility,
                                                         std::int32_t pid);

}  // namespace mirl
