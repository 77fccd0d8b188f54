/*
 * Checks what the curtain tells the person and how that is painted. CurtainLook holds the device's
 * name and three flags, derives its texts from them and calls its observers when a value changes.
 * CurtainView::picture paints a look into an image, which the last test examines pixel by pixel
 * through drawnBetween.
 */
#include <gtest/gtest.h>

#include <string>

#include "MirlbeamHost/privacy/CurtainView.h"

namespace mirl {
namespace {

TEST(CurtainLook, SaysWhatThePersonCanDoEndingFirstThenHoldingThenBlocking) {
    struct Case {
        bool ending, holding, blocking;
        const char* message;
    };
    for (auto [ending, holding, blocking, message] : {
             Case{true, true, true, CurtainLook::endingText},  // a take-back begun by a hold
             Case{false, true, true, CurtainLook::holdingText},
             Case{false, true, false, CurtainLook::holdingText},  // a hold after a failed owner check
             Case{false, false, true, CurtainLook::blockingText},
             Case{false, false, false, CurtainLook::openText},
         }) {
        CurtainLook look;
        look.setEnding(ending);
        look.setHolding(holding);
        // Has to be set even for false, since a new look starts out blocking.
        look.setBlocking(blocking);
        EXPECT_EQ(look.message(), message);
    }
    CurtainLook unnamed;
    EXPECT_EQ(unnamed.heading(), "In use from ");
}

TEST(CurtainLook, OnlyAChangedValueTellsTheCovers) {
    CurtainLook look;
    int told = 0;
    int observer = look.observe([&] { ++told; });
    look.setBlocking(true);  // as it was
    look.setDevice("");
    // Both calls repeat the starting values, blocking and an empty name, so nobody is told.
    EXPECT_EQ(told, 0);
    look.setDevice("Anna's iPad");
    look.setHolding(true);
    EXPECT_EQ(told, 2);
    look.unobserve(observer);
    look.setHolding(false);
    // The hold did change here, so the count stays at 2 just because the observer was removed.
    EXPECT_EQ(told, 2);
}

/// Whether any pixel in the columns from `left` to `right` (exclusive) is not black.
bool drawnBetween(const QImage& image, int left, int right) {
    // The column limits are clamped to the image, so a range that reaches past an edge is cut
    // short and an empty one counts as black.
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(0, left); x < std::min(image.width(), right); ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 0)) return true;
    return false;
}

TEST(CurtainView, CoversTheWholePictureInBlackAndKeepsALongNameInsideIt) {
    CurtainLook look;
    look.setDevice(std::string(400, 'W') + "<b>bold</b>");
    for (qreal ratio : {1.0, 2.0}) {
        QImage picture = CurtainView::picture(look, QSize(1280, 800), ratio);
        // The size is given in logical pixels and multiplied by the ratio: at 2.0 the image is
        // 2560 by 1600.
        ASSERT_EQ(picture.size(), QSize(1280, 800) * ratio);
        int w = picture.width();
        EXPECT_TRUE(drawnBetween(picture, w / 2 - 50, w / 2 + 50)) << "the eye and the texts";
        // The margin grows with the ratio too, 30 columns at 1.0 and 60 at 2.0. A name of 400 wide
        // letters would run across it if it were not shortened or wrapped.
        EXPECT_FALSE(drawnBetween(picture, 0, int(30 * ratio))) << "nothing reaches the left edge";
        EXPECT_FALSE(drawnBetween(picture, w - int(30 * ratio), w)) << "nothing reaches the right edge";
        EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 0));
        EXPECT_EQ(picture.pixel(w - 1, picture.height() - 1), qRgb(0, 0, 0));
    }
}

}  // namespace
}  // namespace mirl
