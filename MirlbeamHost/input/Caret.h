#pragma once
// Which element of an app has the keyboard focus, whether it takes text, and where its text caret
// and its frame are.
//
// Threads: any; a probe asks the accessibility bus a few times and waits at most half a second for
// an app that does not answer, which then reads as a probe that found no focused element.

#include <cstdint>
#include <optional>
#include <string>

#include "kit/base/Geometry.h"
#include "kit/wire/Input.h"
#include "platform/Accessibility.h"

namespace mirl {

struct Caret {
    TypingTarget target = TypingTarget::unknown;
    /// The caret's (or the selection's) rectangle in global points.
    std::optional<Rect> bounds;
    /// The focused element's frame in global points.
    std::optional<Rect> frame;

    /// Caret rectangles this tall or taller are not a caret.
    static constexpr double tallestCaret = 400;

    /// Probes the focused element of a process.
    static Caret probe(platform::Accessibility& accessibility, std::int32_t pid);

    bool operator==(const Caret&) const = default;
};

/// The caret's rectangle of an element; nothing without one, or when its height is 0 or reaches
/// `Caret::tallestCaret`.
std::optional<Rect> caretBounds(platform::Accessibility& accessibility,
                                const platform::AccessibleElement& element);

/// One line for a person reading along: the target, the caret and the frame.
std::string describe(const Caret& caret);

}  // namespace mirl
