/*
 * Turns the theme's colours into concrete ones for a palette and builds the panel's labels,
 * symbols, buttons and boxes with them. Most of it goes through themed(), which picks the light or
 * dark variant by the lightness of the palette's window colour. What is put into a palette, pixmap
 * or style sheet keeps the look it was made in, while RoundedBox asks again at each paint.
 */
#include "MirlbeamHost/widgets/PanelStyle.h"

#include <QApplication>
#include <QPainter>

#include "MirlbeamHost/widgets/Symbols.h"

namespace mirl::panel {
namespace {

/// A window below this lightness is drawn in the dark look.
constexpr int darkLightness = 128;

}  // namespace

MirlTheme::Appearance appearanceOf(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < darkLightness ? MirlTheme::Appearance::dark
                                                                       : MirlTheme::Appearance::light;
}

QColor themed(const MirlTheme::Colour& colour, const QPalette& palette, double opacity) {
    auto rgb = colour.in(appearanceOf(palette));
    QColor result(rgb.r, rgb.g, rgb.b);
    result.setAlphaF(static_cast<float>(opacity));
    return result;
}

QFont font(int pixels, QFont::Weight weight) {
    QFont face = QApplication::font();
    face.setPixelSize(pixels);
    face.setWeight(weight);
    return face;
}

QLabel* label(const QString& text, int pixels, QFont::Weight weight, const MirlTheme::Colour& colour,
              QWidget* parent, bool wraps) {
    auto* shown = new QLabel(text, parent);
    shown->setTextFormat(Qt::PlainText);
    shown->setWordWrap(wraps);
    shown->setFont(font(pixels, weight));
    // The label has its parent by now, so tint() reads the palette inherited from it.
    tint(shown, colour);
    return shown;
}

// The colours are written as #AARRGGBB, which Qt's style sheets accept, and belong to the look of
// `palette` at this moment. arg() fills the lowest numbers left, so the calls must keep this
// order: %1 to %3, the font size as %4, then %5 to %7.
QString buttonStyleSheet(const QPalette& palette) {
    auto rgba = [&palette](const MirlTheme::Colour& colour, double opacity) {
        return themed(colour, palette, opacity).name(QColor::HexArgb);
    };
    return QString(
               "QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
               " padding: 3px 10px; font-size: %4px; }"
               "QPushButton:hover { background: %5; }"
               "QPushButton:pressed { background: %6; }"
               "QPushButton:focus { border: 1px solid %7; }")
        .arg(rgba(MirlTheme::primary, 1), rgba(MirlTheme::primary, 0.07), rgba(MirlTheme::primary, 0.12))
        .arg(detailSize)
        .arg(rgba(MirlTheme::primary, 0.12), rgba(MirlTheme::primary, 0.18), rgba(MirlTheme::accent, 1));
}

// `parent` must not be null: its palette and pixel ratio are read to draw the pixmap.
QLabel* symbol(const char* name, const MirlTheme::Colour& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(
        symbolPixmap(name, symbolSide, themed(colour, parent->palette()), parent->devicePixelRatioF()));
    label->setAlignment(Qt::AlignTop);
    return label;
}

QPushButton* button(const QString& title, QWidget* parent) {
    auto* pushed = new QPushButton(title, parent);
    pushed->setAccessibleName(title);
    pushed->setAutoDefault(false);
    return pushed;
}

void tint(QWidget* widget, const MirlTheme::Colour& colour) {
    QPalette palette = widget->palette();
    QColor shade = themed(colour, palette);
    // Three roles, because labels, text fields and buttons each take their text colour from a
    // different one.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, shade);
    widget->setPalette(palette);
}

void keepFocus(QWidget* within, const std::function<void()>& change) {
    QWidget* focused = QApplication::focusWidget();
    // Only the name is kept, since `change` may delete the focused widget and leave the pointer
    // dangling. A focused control without an accessible name cannot be found again, so nothing is
    // restored for it.
    QString name = focused && within->isAncestorOf(focused) ? focused->accessibleName() : QString();
    change();
    // If some widget still has the focus after the change, it keeps it.
    if (name.isEmpty() || QApplication::focusWidget()) return;
    for (auto* widget : within->findChildren<QWidget*>())
        if (widget->accessibleName() == name && (widget->focusPolicy() & Qt::TabFocus)) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
}

RoundedBox::RoundedBox(const MirlTheme::Colour& colour, double opacity, double radius, QWidget* parent)
    : QWidget(parent), colour_(colour), opacity_(opacity), radius_(radius) {}

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themed(colour_, palette(), opacity_));
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

}  // namespace mirl::panel
