#include <gtest/gtest.h>

#include "kit/base/MirlTheme.h"

namespace mirl {
namespace {

using namespace MirlTheme;

TEST(MirlTheme, DrawsTheVariantOfTheAppearance) {
    EXPECT_EQ(surface.in(Appearance::dark), (Rgb{23, 25, 28}));
    EXPECT_EQ(surface.in(Appearance::light), (Rgb{255, 255, 255}));
    EXPECT_EQ(surface.in(Appearance::unknown), (Rgb{255, 255, 255}));
    EXPECT_EQ(warning.in(Appearance::dark), (Rgb{255, 214, 10}));
    EXPECT_EQ(accent.in(Appearance::light), (Rgb{10, 125, 112}));
    for (const Colour& c : {surface, fill, primary, secondary, accent, success, warning, good, fair})
        EXPECT_NE(c.dark, c.light);
}

}  // namespace
}  // namespace mirl
