#include "MirlbeamHost/input/Keyboard.h"

#include <algorithm>

#include "kit/base/LagStamps.h"
#include "kit/base/Log.h"
#include "kit/base/Text.h"
#include "kit/wire/KeyCodes.h"

namespace mirl {

namespace {

/// The first scalar of a UTF-8 character; 0 for an empty or broken one.
char32_t firstScalar(std::string_view s) {
    if (s.empty()) return 0;
    auto b = static_cast<unsigned char>(s[0]);
    auto continuation = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(s[i]) & 0x3fU); };
    if (b < 0x80) return b;
    if ((b & 0xe0U) == 0xc0 && s.size() >= 2) return char32_t(b & 0x1fU) << 6 | continuation(1);
    if ((b & 0xf0U) == 0xe0 && s.size() >= 3)
        return char32_t(b & 0x0fU) << 12 | continuation(1) << 6 | continuation(2);
    if ((b & 0xf8U) == 0xf0 && s.size() >= 4)
        return char32_t(b & 0x07U) << 18 | continuation(1) << 12 | continuation(2) << 6 | continuation(3);
    return 0;
}

/// UTF-16 code units of valid UTF-8: four-byte sequences take two, all others one.
std::size_t utf16Units(std::string_view s) {
    std::size_t units = 0;
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        if ((b & 0xc0U) != 0x80) units += (b >= 0xf0) ? 2 : 1;
    }
    return units;
}

}  // namespace

bool isLineBreak(std::string_view character) {
    char32_t c = firstScalar(character);
    return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

void Keyboard::press(std::uint16_t code, KeyModifiers modifiers) {
    if (stopped_ || !mayPost_()) return;
    poster_.tapKey(code, modifiers);
    lag::stamp("key posted");
    sleep_(keyPause);
}

void Keyboard::type(std::uint16_t deleting, std::string_view inserting) {
    const auto backspace = KeyCodes::wireCode(SpecialKey::delete_);
    const auto return_ = KeyCodes::wireCode(SpecialKey::return_);
    for (int i = 0; i < std::min<int>(deleting, maxDeletions); ++i) press(backspace, {});
    std::string pending;
    for (const auto& character : characters(inserting)) {
        if (isLineBreak(character)) {
            send(pending);
            pending.clear();
            press(return_, KeyModifiers::shift);
        } else {
            pending += character;
        }
    }
    send(pending);
}

void Keyboard::send(std::string_view text) {
    std::string piece;
    std::size_t units = 0;
    for (const auto& character : characters(text)) {
        std::size_t length = utf16Units(character);
        if (!piece.empty() && units + length > pieceUnits) {
            flush(piece);
            units = 0;
        }
        piece += character;
        units += length;
    }
    if (!piece.empty()) flush(piece);
}

void Keyboard::flush(std::string& piece) {
    if (!stopped_ && mayPost_()) {
        if (poster_.typeText(window_, piece)) {
            sleep_(keyPause);
        } else {
            // The app did not take it in (it stopped answering, or the keyboard map could not be
            // changed): the rest would only hold up what comes after it, and go in out of order.
            stopped_ = true;
            log("input").info("the shared app did not take a piece of the text; the rest of it was dropped");
        }
    }
    piece.clear();
}

std::optional<std::uint16_t> Keyboard::keyCode(std::string_view character) {
    auto all = characters(character);
    if (all.size() != 1) return std::nullopt;
    return poster_.keyFor(lowercased(all.front()));
}

}  // namespace mirl
