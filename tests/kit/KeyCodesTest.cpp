#include <gtest/gtest.h>

#include <set>

#include "kit/wire/KeyCodes.h"

namespace mirl {
namespace {

TEST(KeyCodes, NamePhysicalPositionsBothWays) {
    struct Case {
        std::uint16_t wire;
        std::string_view xkb;
    };
    // Return, the C and A keys, the grave key left of 1, the arrows, and Command as this desktop's
    // Control.
    const Case cases[] = {{36, "RTRN"}, {8, "AB03"},  {0, "AC01"},  {50, "TLDE"}, {123, "LEFT"},
                          {126, "UP"},  {55, "LCTL"}, {59, "LWIN"}, {58, "LALT"}, {122, "FK01"}};
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCodes::xkbName(c.wire), c.xkb) << c.wire;
        EXPECT_EQ(KeyCodes::wireCode(c.xkb), c.wire) << c.xkb;
    }
    EXPECT_FALSE(KeyCodes::xkbName(52));
    EXPECT_FALSE(KeyCodes::xkbName(65'535));
    EXPECT_FALSE(KeyCodes::wireCode("I253"));
    EXPECT_FALSE(KeyCodes::wireCode(""));
}

TEST(KeyCodes, EveryCodeHasOneNameAndBack) {
    std::set<std::string_view> names;
    for (std::uint32_t code = 0; code <= 65'535; ++code) {
        auto name = KeyCodes::xkbName(std::uint16_t(code));
        if (!name) continue;
        EXPECT_TRUE(names.insert(*name).second) << *name << " is named twice";
        EXPECT_EQ(KeyCodes::wireCode(*name), code);
    }
    EXPECT_GE(names.size(), 100u);
}

TEST(KeyCodes, SpecialKeysHaveTheirCodes) {
    EXPECT_EQ(KeyCodes::wireCode(SpecialKey::return_), 36);
    EXPECT_EQ(KeyCodes::wireCode(SpecialKey::delete_), 51);
    EXPECT_EQ(KeyCodes::wireCode(SpecialKey::escape), 53);
    EXPECT_EQ(KeyCodes::wireCode(SpecialKey::tab), 48);
    EXPECT_EQ(KeyCodes::wireCode(SpecialKey::down), 125);
    for (auto key : allSpecialKeys) EXPECT_TRUE(KeyCodes::xkbName(KeyCodes::wireCode(key)));
}

}  // namespace
}  // namespace mirl
