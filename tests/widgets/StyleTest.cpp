// The style's check boxes and radio buttons, drawn off screen in both looks: an empty indicator
// stands out from the window around it, and a ticked one from an empty one.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <memory>

#include "MirlbeamHost/widgets/Appearance.h"
#include "MirlbeamHost/widgets/Style.h"

namespace mirl {
namespace {

using MirlTheme::Appearance;

/// What is asked of the parts of a control against what lies next to them.
constexpr double wantedContrast = 3;

double luminance(const QColor& c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    double one = luminance(a);
    double other = luminance(b);
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

struct Drawn {
    double strongest = 0;  ///< The indicator pixel that stands out most from the window.
    QColor inside;         ///< Between the middle and the top, clear of any mark.
};

Drawn drawn(QAbstractButton& button, QStyle::SubElement indicator, Appearance look, bool ticked) {
    button.setPalette(paletteFor(look));
    button.setChecked(ticked);
    button.resize(button.sizeHint());
    QStyleOptionButton option;
    option.initFrom(&button);
    QRect area = button.style()->subElementRect(indicator, &option, &button);
    QImage picture = button.grab().toImage();
    QColor window = button.palette().color(QPalette::Window);
    Drawn out;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            out.strongest = std::max(out.strongest, contrast(picture.pixelColor(x, y), window));
    out.inside = picture.pixelColor(area.center().x(), area.top() + area.height() / 4);
    return out;
}

TEST(Style, CheckBoxesAndRadioButtonsShowInBothLooksTickedOrNot) {
    MirlStyle style;
    QCheckBox check(QStringLiteral("Open my other Macs"));
    QRadioButton radio(QStringLiteral("Every window"));
    radio.setAutoExclusive(false);  // so that it can be unticked again
    struct Case {
        QAbstractButton* button;
        QStyle::SubElement indicator;
    };
    for (auto [button, indicator] :
         {Case{&check, QStyle::SE_CheckBoxIndicator}, Case{&radio, QStyle::SE_RadioButtonIndicator}}) {
        button->setStyle(&style);
        button->setAutoFillBackground(true);
        for (Appearance look : {Appearance::light, Appearance::dark}) {
            const char* name = look == Appearance::dark ? "dark" : "light";
            Drawn empty = drawn(*button, indicator, look, false);
            Drawn ticked = drawn(*button, indicator, look, true);
            EXPECT_GE(empty.strongest, wantedContrast) << button->text().toStdString() << ", " << name;
            EXPECT_GE(contrast(empty.inside, ticked.inside), wantedContrast)
                << button->text().toStdString() << ", " << name;
        }
    }
}

}  // namespace
}  // namespace mirl
