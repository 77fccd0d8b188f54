// The one-line label with digits in cells of one width: a figure that changes leaves the label's
// width, and so the text after it, where it was; it still gives up width with "…".

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>

#include "MirlbeamHost/widgets/ElidedLabel.h"

namespace mirl {
namespace {

/// An installed font whose own digits differ in width, as many desktops' fonts' do.
std::optional<QFont> proportionalDigits() {
    for (const QString& family : QFontDatabase::families()) {
        QFont font(family, 12);
        QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(QStringLiteral("111")) !=
            metrics.horizontalAdvance(QStringLiteral("888")))
            return font;
    }
    return std::nullopt;
}

TEST(ElidedLabel, DrawsFiguresInCellsOfOneWidth) {
    auto font = proportionalDigits();
    ASSERT_TRUE(font) << "no installed font has digits of different widths";
    ElidedLabel label(0, 1000);
    label.setFont(*font);
    label.setFixedDigits(true);
    label.setText(QStringLiteral("Viewing Notes · 11 ms · 11 fps"));
    int ones = label.sizeHint().width();
    label.setText(QStringLiteral("Viewing Notes · 88 ms · 80 fps"));
    EXPECT_EQ(label.sizeHint().width(), ones);

    label.resize(ones / 2, label.sizeHint().height());
    QString shown = label.shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(shown.size(), label.text().size());
}

}  // namespace
}  // namespace mirl
