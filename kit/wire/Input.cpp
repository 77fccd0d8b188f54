#include "kit/wire/Input.h"

namespace mirl {

std::optional<SpecialKey> specialKeyFromRaw(std::uint8_t raw) {
    if (raw < 1 || raw > 8) return std::nullopt;
    return static_cast<SpecialKey>(raw);
}

std::optional<TypingTarget> typingTargetFromRaw(std::uint8_t raw) {
    if (raw > 2) return std::nullopt;
    return static_cast<TypingTarget>(raw);
}

std::optional<TypingMirror::Edit> TypingMirror::update(const Text& next) {
    if (next == text_) return std::nullopt;
    auto before = characters(text_);
    auto after = characters(next);
    std::size_t common = 0;
    while (common < before.size() && common < after.size() && sameCharacters(before[common], after[common]))
        ++common;
    Edit edit;
    edit.deleting = static_cast<std::int64_t>(before.size() - common);
    for (std::size_t i = common; i < after.size(); ++i) edit.inserting += after[i];
    text_ = next;
    return edit;
}

}  // namespace mirl
