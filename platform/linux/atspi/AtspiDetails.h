#pragma once
// What one element says of itself: its info, caret and value, read in one round of calls. Rectangles
// come from the bus in screen pixels and leave in points, divided by the desktop's `scale`.
//
// Threads: the round's.

#include <optional>

#include "platform/Accessibility.h"
#include "platform/linux/atspi/AtspiBus.h"

namespace mirl::platform::atspi {

std::optional<AccessibleInfo> readInfo(Round& round, const AccessibleElement& element, double scale);
std::optional<Rect> readCaret(Round& round, const AccessibleElement& element, double scale);
std::optional<AccessibleValue> readValue(Round& round, const AccessibleElement& element);

}  // namespace mirl::platform::atspi
