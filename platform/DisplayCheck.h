#pragma once
// Whether there is a display to show windows on, asked before the toolkit starts (which would abort
// without one).

#include <optional>
#include <string>

namespace mirl::platform {

/// Nothing when an X server answers at $DISPLAY; otherwise a sentence that says what is missing.
std::optional<std::string> displayProblem();

}  // namespace mirl::platform
