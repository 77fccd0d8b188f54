#pragma once
// What keyboard input and caret reports are made of.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "kit/base/Text.h"
#include "kit/wire/Records.h"

namespace mirl {

/// The named keys a client can press.
enum class SpecialKey : std::uint8_t { return_ = 1, delete_, escape, tab, left, right, up, down };

std::optional<SpecialKey> specialKeyFromRaw(std::uint8_t raw);
inline constexpr SpecialKey allSpecialKeys[] = {SpecialKey::return_, SpecialKey::delete_, SpecialKey::escape,
                                                SpecialKey::tab,     SpecialKey::left,    SpecialKey::right,
                                                SpecialKey::up,      SpecialKey::down};

/// Modifier keys held with a key or a pointer action: one bit each. The four bits without a name are
/// kept as received and carried through every operation.
class KeyModifiers {
  public:
    static const KeyModifiers command, shift, option, control;

    constexpr KeyModifiers() = default;
    constexpr explicit KeyModifiers(std::uint8_t raw) : raw_(raw) {}
    constexpr KeyModifiers(std::initializer_list<KeyModifiers> members) {
        for (auto m : members) raw_ |= m.raw_;
    }

    constexpr std::uint8_t raw() const { return raw_; }
    constexpr bool isEmpty() const { return raw_ == 0; }
    constexpr bool contains(KeyModifiers m) const { return (raw_ & m.raw_) == m.raw_; }
    constexpr bool isSubset(KeyModifiers of) const { return (raw_ & of.raw_) == raw_; }
    constexpr bool isSuperset(KeyModifiers of) const { return of.isSubset(*this); }
    constexpr bool isDisjoint(KeyModifiers with) const { return (raw_ & with.raw_) == 0; }

    constexpr KeyModifiers operator|(KeyModifiers o) const {
        return KeyModifiers(std::uint8_t(raw_ | o.raw_));
    }
    constexpr KeyModifiers operator&(KeyModifiers o) const {
        return KeyModifiers(std::uint8_t(raw_ & o.raw_));
    }
    constexpr KeyModifiers operator^(KeyModifiers o) const {
        return KeyModifiers(std::uint8_t(raw_ ^ o.raw_));
    }
    constexpr KeyModifiers subtracting(KeyModifiers o) const {
        return KeyModifiers(std::uint8_t(raw_ & ~o.raw_));
    }
    constexpr KeyModifiers& operator|=(KeyModifiers o) { return *this = *this | o; }
    constexpr KeyModifiers& operator&=(KeyModifiers o) { return *this = *this & o; }
    constexpr KeyModifiers& operator^=(KeyModifiers o) { return *this = *this ^ o; }
    constexpr KeyModifiers& subtract(KeyModifiers o) { return *this = subtracting(o); }

    /// Adds the member; true unless all of its bits were there before.
    constexpr bool insert(KeyModifiers m) {
        bool isNew = !contains(m);
        raw_ |= m.raw_;
        return isNew;
    }
    /// Takes the member out; the bits that were there, or nothing when none were.
    constexpr std::optional<KeyModifiers> remove(KeyModifiers m) {
        KeyModifiers present = *this & m;
        raw_ &= std::uint8_t(~m.raw_);
        if (present.isEmpty()) return std::nullopt;
        return present;
    }
    /// Adds the member; the bits that were already there, or nothing.
    constexpr std::optional<KeyModifiers> update(KeyModifiers m) {
        KeyModifiers present = *this & m;
        raw_ |= m.raw_;
        if (present.isEmpty()) return std::nullopt;
        return present;
    }

    constexpr bool operator==(const KeyModifiers&) const = default;

  private:
    std::uint8_t raw_ = 0;
};

inline constexpr KeyModifiers KeyModifiers::command{std::uint8_t(1)};
inline constexpr KeyModifiers KeyModifiers::shift{std::uint8_t(2)};
inline constexpr KeyModifiers KeyModifiers::option{std::uint8_t(4)};
inline constexpr KeyModifiers KeyModifiers::control{std::uint8_t(8)};

/// What has the keyboard focus in the shared app.
enum class TypingTarget : std::uint8_t { unknown = 0, nothing = 1, field = 2 };
std::optional<TypingTarget> typingTargetFromRaw(std::uint8_t raw);

/// Where the text caret is, sent while the client types.
struct CaretStatus {
    TypingTarget target = TypingTarget::unknown;
    std::optional<NormalizedPoint> top;  ///< Top-left of the caret; absent when not known.
    float height = 0;                    ///< A fraction of the picture's height; 0 without `top`.
    bool operator==(const CaretStatus&) const = default;
};

/// Turns the successive contents of a local text box into edits of the remote field.
class TypingMirror {
  public:
    struct Edit {
        std::int64_t deleting = 0;  ///< Characters to delete before the caret.
        Text inserting;             ///< Then typed.
        bool operator==(const Edit&) const = default;
    };

    explicit TypingMirror(Text text = {}) : text_(std::move(text)) {}

    /// The edit that turns the last known text into `next`, or nothing when they are the same.
    std::optional<Edit> update(const Text& next);
    void reset() { text_.clear(); }
    const Text& text() const { return text_; }

  private:
    Text text_;
};

}  // namespace mirl
