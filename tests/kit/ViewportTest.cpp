/*
 * Feeds a table of requested sizes to Viewport::fit and compares each answer with the expected
 * size, or with none for a side that is zero, negative or not finite.
 */
#include <gtest/gtest.h>

#include <limits>

#include "kit/base/Viewport.h"

namespace mirl {
namespace {

TEST(Viewport, FitsRequestsWithinTheBounds) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double width, height;
        std::optional<Viewport::Size> fitted;
    };
    // The accepted rows pin sides between 200 and 2400. 3000 x 1500 shrinks by 0.8 to 2400 x 1200,
    // keeping its shape, while 4800 x 100 halves to 2400 x 50 and then has its height raised alone
    // to 200.
    const Case cases[] = {
        {1000, 800, Viewport::Size{1000, 800}},
        {3000, 1500, Viewport::Size{2400, 1200}},
        {1500, 3000, Viewport::Size{1200, 2400}},
        {2400, 2400, Viewport::Size{2400, 2400}},
        {4800, 4800, Viewport::Size{2400, 2400}},
        {100, 50, Viewport::Size{200, 200}},
        {4800, 100, Viewport::Size{2400, 200}},
        {390, 844, Viewport::Size{390, 844}},
        {1000.5, 333.25, Viewport::Size{1000.5, 333.25}},
        {1e300, 1e300, Viewport::Size{2400, 2400}},
        {0, 500, std::nullopt},
        {500, 0, std::nullopt},
        {-1, 500, std::nullopt},
        {500, -0.0, std::nullopt},
        {nan, 500, std::nullopt},
        {500, nan, std::nullopt},
        {500, inf, std::nullopt},
        {-inf, 500, std::nullopt},
    };
    for (const auto& c : cases) {
        auto fitted = Viewport::fit(c.width, c.height);
        // An assertion, since the lines below read both optionals once the result is known to hold
        // a size.
        ASSERT_EQ(fitted.has_value(), c.fitted.has_value()) << c.width << " x " << c.height;
        if (!fitted) continue;
        EXPECT_DOUBLE_EQ(fitted->width, c.fitted->width) << c.width << " x " << c.height;
        EXPECT_DOUBLE_EQ(fitted->height, c.fitted->height) << c.width << " x " << c.height;
    }
}

}  // namespace
}  // namespace mirl
