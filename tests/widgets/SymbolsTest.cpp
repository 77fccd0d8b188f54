// The compiled-in symbols: drawn sharp for the screen's ratio, in the colour asked for; a name that
// is not compiled in gives nothing.

#include <gtest/gtest.h>

#include <QImage>

#include "MirlbeamHost/widgets/Symbols.h"

namespace mirl {
namespace {

TEST(Symbols, AreDrawnInTheirColourAtTheScreensRatio) {
    QPixmap pixmap = symbolPixmap("x-lg", 16, QColor(200, 30, 40), 2);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(16, 16));
    QImage image = pixmap.toImage();
    int inked = 0, other = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            // Edges fade by their alpha, which rounds their colour; only whole pixels are exact.
            if (c.alpha() < 255) continue;
            (c.red() == 200 && c.green() == 30 && c.blue() == 40 ? inked : other)++;
        }
    EXPECT_GT(inked, 40) << "the cross is drawn";
    EXPECT_EQ(other, 0) << "in that colour only";

    EXPECT_TRUE(symbolPixmap("no-such-symbol", 16, Qt::black, 1).isNull());
    EXPECT_TRUE(symbolIcon("no-such-symbol", Qt::black).isNull());
    EXPECT_FALSE(symbolIcon("plus-lg", Qt::black).pixmap(16, 16).isNull());
}

}  // namespace
}  // namespace mirl
