/*
 * Paints the indicators of check boxes and radio buttons itself and hands other primitives to the
 * base style. `drawPrimitive` prepares the painter, `inkFor` turns the option's state and palette
 * into colours, and the two draw functions lay down the outlined shape and then, if it is marked,
 * the mark on top. Nothing is kept between calls, so a changed palette or state shows at the next
 * paint.
 */
#include "MirlbeamHost/widgets/Style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace mirl {
namespace {

/// How far an empty indicator's border lies from the field colour towards the text colour.
constexpr double borderShare = 0.55;
/// The field of a pressed, empty indicator, from the field colour towards the text colour.
constexpr double pressedShare = 0.15;
constexpr double cornerRadius = 3;
constexpr double markWidth = 1.6;
/// The dot of a chosen radio button, as a share of the indicator's diameter.
constexpr double dotShare = 0.36;
constexpr double disabledOpacity = 0.45;

// Each channel moves separately and is rounded: from 255 to 0 at a share of 0.55 gives 114.75, so
// 115. Alpha is not carried over; the result is opaque.
QColor mixed(const QColor& from, const QColor& to, double share) {
    auto mix = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return {mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue())};
}

struct Ink {
    QColor border;
    QColor fill;
    bool marked = false;
};

Ink inkFor(const QStyleOption& option) {
    const QPalette& palette = option.palette;
    bool sunken = (option.state & QStyle::State_Sunken) != 0;
    // A partly checked box takes the same accent as a checked one; only the mark drawn later tells
    // them apart.
    if (option.state & (QStyle::State_On | QStyle::State_NoChange)) {
        QColor accent = palette.color(QPalette::Highlight);
        if (sunken) accent = accent.darker(115);
        return {accent, accent, true};
    }
    QColor field = palette.color(QPalette::Base);
    QColor text = palette.color(QPalette::Text);
    return {mixed(field, text, borderShare), sunken ? mixed(field, text, pressedShare) : field, false};
}

void drawCheckBox(const QStyleOption& option, QPainter& painter) {
    Ink ink = inkFor(option);
    // A pen one unit wide straddles its path, so half a unit inwards keeps the whole outline
    // within the option's rectangle.
    QRectF box = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(ink.border, 1));
    painter.setBrush(ink.fill);
    painter.drawRoundedRect(box, cornerRadius, cornerRadius);
    if (!ink.marked) return;
    painter.setPen(QPen(option.palette.color(QPalette::HighlightedText), markWidth, Qt::SolidLine,
                        Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    double w = box.width();
    double h = box.height();
    QPointF at = box.topLeft();
    // This has to come before the tick, since `marked` is true for both states. In a box 15 wide
    // the dash runs from 4.2 to 10.8, at half height.
    if (option.state & QStyle::State_NoChange) {
        painter.drawLine(at + QPointF(w * 0.28, h * 0.5), at + QPointF(w * 0.72, h * 0.5));
        return;
    }
    QPainterPath tick(at + QPointF(w * 0.25, h * 0.52));
    tick.lineTo(at + QPointF(w * 0.43, h * 0.70));
    tick.lineTo(at + QPointF(w * 0.76, h * 0.32));
    painter.drawPath(tick);
}

void drawRadioButton(const QStyleOption& option, QPainter& painter) {
    Ink ink = inkFor(option);
    QRectF square = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // The shorter side sets the diameter, so a rectangle that is not square still gets a centred
    // circle rather than an ellipse.
    double side = std::min(square.width(), square.height());
    QRectF circle(0, 0, side, side);
    circle.moveCenter(square.center());
    painter.setPen(QPen(ink.border, 1));
    painter.setBrush(ink.fill);
    painter.drawEllipse(circle);
    if (!ink.marked) return;
    QRectF dot(0, 0, side * dotShare, side * dotShare);
    dot.moveCenter(circle.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(option.palette.color(QPalette::HighlightedText));
    painter.drawEllipse(dot);
}

}  // namespace

// The proxy style takes ownership of the Fusion style created here.
MirlStyle::MirlStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

void MirlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The painter belongs to the caller: without the save and restore, the pen, brush, opacity and
    // antialiasing set here would carry over into what it paints next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!(option->state & State_Enabled)) painter->setOpacity(disabledOpacity);
    if (element == PE_IndicatorCheckBox)
        drawCheckBox(*option, *painter);
    else
        drawRadioButton(*option, *painter);
    painter->restore();
}

int MirlStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returned) const {
    if (hint == SH_Menu_Scrollable) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returned);
}

}  // namespace mirl
