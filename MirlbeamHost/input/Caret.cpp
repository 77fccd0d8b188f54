// The focused-field probe. A text role takes text; any other element takes text only when its value
// can be changed and it shows a caret, as rich editors built of plain panes do.

#include "MirlbeamHost/input/Caret.h"

#include <cmath>
#include <sstream>

namespace mirl {

namespace {

using platform::AccessibleRole;

bool isTextRole(AccessibleRole role) {
    switch (role) {
        case AccessibleRole::textField:
        case AccessibleRole::textArea:
        case AccessibleRole::comboBox:
        case AccessibleRole::searchField:
            return true;
        default:
            return false;
    }
}

void write(std::ostream& out, const char* label, const std::optional<Rect>& r) {
    out << ' ' << label << ' ';
    if (!r) {
        out << '-';
        return;
    }
    out << std::trunc(r->x) << ',' << std::trunc(r->y) << ' ' << std::trunc(r->width) << 'x'
        << std::trunc(r->height);
}

}  // namespace

std::optional<Rect> caretBounds(platform::Accessibility& accessibility,
                                const platform::AccessibleElement& element) {
    auto bounds = accessibility.caretBounds(element);
    if (!bounds || !(bounds->height > 0) || !(bounds->height < Caret::tallestCaret)) return std::nullopt;
    return bounds;
}

Caret Caret::probe(platform::Accessibility& accessibility, std::int32_t pid) {
    auto focused = accessibility.focusedElement(pid);
    if (!focused) return {};
    Caret caret;
    // An element whose role cannot be read takes no text that anyone can tell: it is there, so the
    // answer is "nothing", not "unknown", which means that no element has the focus.
    auto info = accessibility.info(*focused);
    if (!info) {
        caret.target = TypingTarget::nothing;
        return caret;
    }
    auto bounds = caretBounds(accessibility, *focused);
    if (isTextRole(info->role) || (info->isEditable && bounds)) {
        caret.target = TypingTarget::field;
        caret.bounds = bounds;
    } else {
        caret.target = TypingTarget::nothing;
    }
    caret.frame = info->frame;
    return caret;
}

std::string describe(const Caret& caret) {
    std::ostringstream out;
    switch (caret.target) {
        case TypingTarget::unknown:
            out << "unknown";
            break;
        case TypingTarget::nothing:
            out << "nothing";
            break;
        case TypingTarget::field:
            out << "field";
            break;
    }
    write(out, "caret", caret.bounds);
    write(out, "frame", caret.frame);
    return out.str();
}

}  // namespace mirl
