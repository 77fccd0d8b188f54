#include <gtest/gtest.h>

#include <optional>

#include "kit/wire/Input.h"

namespace mirl {
namespace {

using Edit = TypingMirror::Edit;

TEST(Input, SpecialKeysAreOneToEight) {
    for (int raw = 0; raw < 256; ++raw) {
        auto key = specialKeyFromRaw(std::uint8_t(raw));
        EXPECT_EQ(key.has_value(), raw >= 1 && raw <= 8) << raw;
        if (key) {
            EXPECT_EQ(static_cast<int>(*key), raw);
        }
    }
    EXPECT_EQ(specialKeyFromRaw(8), SpecialKey::down);
    ASSERT_EQ(std::size(allSpecialKeys), 8u);
    for (std::size_t i = 0; i < std::size(allSpecialKeys); ++i)
        EXPECT_EQ(static_cast<std::size_t>(allSpecialKeys[i]), i + 1);
    EXPECT_EQ(allSpecialKeys[0], SpecialKey::return_);
}

TEST(Input, TypingTargetsAreZeroToTwo) {
    EXPECT_EQ(typingTargetFromRaw(0), TypingTarget::unknown);
    EXPECT_EQ(typingTargetFromRaw(1), TypingTarget::nothing);
    EXPECT_EQ(typingTargetFromRaw(2), TypingTarget::field);
    EXPECT_FALSE(typingTargetFromRaw(3));
    EXPECT_FALSE(typingTargetFromRaw(255));
}

TEST(Input, ModifiersAreBuiltFromMembers) {
    EXPECT_EQ(KeyModifiers({KeyModifiers::command, KeyModifiers::control}).raw(), 9);
    EXPECT_EQ(KeyModifiers(std::initializer_list<KeyModifiers>{}).raw(), 0);
    EXPECT_TRUE(KeyModifiers{}.isEmpty());
    EXPECT_EQ(
        (KeyModifiers{KeyModifiers::command, KeyModifiers::shift, KeyModifiers::option, KeyModifiers::control}
             .raw()),
        15);
    EXPECT_EQ(KeyModifiers(std::uint8_t(0x42)), (KeyModifiers{KeyModifiers::shift, KeyModifiers(0x40)}));
}

TEST(Input, ModifierSetOperationsWorkOnAllBits) {
    const KeyModifiers a(std::uint8_t(0b1010'0011));
    const KeyModifiers b(std::uint8_t(0b0110'0110));
    EXPECT_EQ((a | b).raw(), 0b1110'0111);
    EXPECT_EQ((a & b).raw(), 0b0010'0010);
    EXPECT_EQ((a ^ b).raw(), 0b1100'0101);
    EXPECT_EQ(a.subtracting(b).raw(), 0b1000'0001);

    KeyModifiers c = a;
    EXPECT_EQ((c |= b), a | b);
    c = a;
    EXPECT_EQ((c &= b), a & b);
    c = a;
    EXPECT_EQ((c ^= b), a ^ b);
    c = a;
    EXPECT_EQ(c.subtract(b), a.subtracting(b));

    EXPECT_TRUE((a & b).isSubset(a));
    EXPECT_TRUE(a.isSuperset(a & b));
    EXPECT_FALSE(a.isSubset(b));
    EXPECT_TRUE(a.isSubset(a));
    EXPECT_TRUE(a.subtracting(b).isDisjoint(b));
    EXPECT_FALSE(a.isDisjoint(b));
    EXPECT_TRUE(KeyModifiers{}.isSubset(b));
}

TEST(Input, UnnamedModifierBitsAreCarriedAlong) {
    KeyModifiers unnamed(std::uint8_t(0x30));
    EXPECT_FALSE(unnamed.isEmpty());
    for (auto named :
         {KeyModifiers::command, KeyModifiers::shift, KeyModifiers::option, KeyModifiers::control})
        EXPECT_FALSE(unnamed.contains(named));
    EXPECT_EQ((unnamed | KeyModifiers::shift).raw(), 0x32);
    EXPECT_EQ((unnamed ^ KeyModifiers(0xFF)).raw(), 0xCF);
    EXPECT_NE(unnamed, KeyModifiers{});
}

TEST(Input, ModifierInsertRemoveAndUpdateReportWhatWasThere) {
    KeyModifiers set = KeyModifiers::command;
    EXPECT_EQ(set.remove(KeyModifiers::shift), std::nullopt);
    EXPECT_EQ(set.raw(), 1);
    EXPECT_FALSE(set.insert(KeyModifiers::command));
    EXPECT_EQ(set.raw(), 1);
    EXPECT_TRUE(set.insert(KeyModifiers::option));
    EXPECT_EQ(set.raw(), 5);

    // A member of several bits is new unless all of them were there.
    EXPECT_TRUE(set.insert(KeyModifiers{KeyModifiers::command, KeyModifiers::shift}));
    EXPECT_EQ(set.raw(), 7);
    EXPECT_FALSE(set.insert(KeyModifiers{}));

    EXPECT_EQ(set.remove(KeyModifiers{KeyModifiers::shift, KeyModifiers::control}), KeyModifiers::shift);
    EXPECT_EQ(set.raw(), 5);

    EXPECT_EQ(set.update(KeyModifiers::control), std::nullopt);
    EXPECT_EQ(set.raw(), 13);
    EXPECT_EQ(set.update(KeyModifiers{KeyModifiers::control, KeyModifiers(0x80)}), KeyModifiers::control);
    EXPECT_EQ(set.raw(), 0x8D);
}

TEST(Input, CaretsCompareTargetTopAndHeight) {
    NormalizedPoint at{0.25f, 0.5f};
    CaretStatus caret{TypingTarget::field, at, 0.05f};
    EXPECT_EQ(caret, (CaretStatus{TypingTarget::field, NormalizedPoint{0.25f, 0.5f}, 0.05f}));
    EXPECT_NE(caret, (CaretStatus{TypingTarget::nothing, at, 0.05f}));
    EXPECT_NE(caret, (CaretStatus{TypingTarget::field, NormalizedPoint{0.25f, 0.75f}, 0.05f}));
    EXPECT_NE(caret, (CaretStatus{TypingTarget::field, std::nullopt, 0.05f}));
    EXPECT_NE(caret, (CaretStatus{TypingTarget::field, at, 0.06f}));
    // Heights count even without a top.
    EXPECT_NE((CaretStatus{TypingTarget::field, std::nullopt, 0}),
              (CaretStatus{TypingTarget::field, std::nullopt, 0.5f}));
    EXPECT_EQ((CaretStatus{TypingTarget::unknown, std::nullopt, 0}), CaretStatus{});
}

TEST(Input, TypingMirrorEditsFromTheCommonPrefixOfCharacters) {
    struct Case {
        const char* before;
        const char* after;
        std::optional<Edit> edit;
    };
    const Case cases[] = {
        {"", "abc", Edit{0, "abc"}},
        {"abc", "", Edit{3, ""}},
        {"abc", "abc", std::nullopt},
        {"hello", "help!", Edit{2, "p!"}},
        {"abc", "xbc", Edit{3, "xbc"}},
        // One character in two forms: the same text.
        {"e\u0301", "\u00E9", std::nullopt},
        {"caf\u00E9", "cafe\u0301", std::nullopt},
        {"cafe\u0301 au lait", "caf\u00E9 noir", Edit{7, "noir"}},
        // Characters of several code points count once.
        {"hi \U0001F44B\U0001F3FD", "hi ", Edit{1, ""}},
        {"\U0001F44B\U0001F3FD", "\U0001F44B", Edit{1, "\U0001F44B"}},
        {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", "\U0001F1E9\U0001F1EA", Edit{1, ""}},
        {"a\r\n", "a", Edit{1, ""}},
        {"e", "e\u0301", Edit{1, "e\u0301"}},
    };
    for (const auto& c : cases) {
        TypingMirror mirror{Text(c.before)};
        EXPECT_EQ(mirror.update(c.after), c.edit) << c.before << " -> " << c.after;
        // An equal text leaves the stored one as it was.
        EXPECT_EQ(mirror.text().str(), c.edit ? c.after : c.before);
    }
}

TEST(Input, TypingMirrorFollowsSuccessiveTexts) {
    TypingMirror mirror;
    EXPECT_EQ(mirror.update("Hel"), (Edit{0, "Hel"}));
    EXPECT_EQ(mirror.update("Hello"), (Edit{0, "lo"}));
    EXPECT_EQ(mirror.update("Help"), (Edit{2, "p"}));
    EXPECT_EQ(mirror.update("Help"), std::nullopt);
    mirror.reset();
    EXPECT_EQ(mirror.text(), "");
    EXPECT_EQ(mirror.update("Help"), (Edit{0, "Help"}));
}

}  // namespace
}  // namespace mirl
