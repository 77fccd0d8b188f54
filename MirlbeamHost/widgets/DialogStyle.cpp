#include "MirlbeamHost/widgets/DialogStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace mirl {
namespace {

using MirlTheme::Appearance;

constexpr int badgeSide = 52;

QColor colour(const MirlTheme::Colour& colour, Appearance appearance, int alpha = 255) {
    auto rgb = colour.in(appearance);
    return {rgb.r, rgb.g, rgb.b, alpha};
}

QString css(const QColor& colour) {
    return QString("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF(), 0, 'f', 2);
}

/// The colours of both sheets, as style sheet text.
struct Inks {
    explicit Inks(Appearance appearance) {
        const bool dark = appearance == Appearance::dark;
        const QColor surfaceColour = colour(MirlTheme::surface, appearance);
        surface = css(surfaceColour);
        fill = css(colour(MirlTheme::fill, appearance));
        primary = css(colour(MirlTheme::primary, appearance));
        secondary = css(colour(MirlTheme::secondary, appearance));
        accent = css(colour(MirlTheme::accent, appearance));
        line = css(colour(MirlTheme::secondary, appearance, dark ? 90 : 70));
        pressed = css(colour(MirlTheme::secondary, appearance, 60));
        warning = css(colour(MirlTheme::warning, appearance));
        // Text on the accent: the dark accent is bright, the light one deep.
        onAccent = css(dark ? surfaceColour : QColor(Qt::white));
    }
    QString surface, fill, primary, secondary, accent, line, pressed, warning, onAccent;
};

}  // namespace

QString buttonStyleSheet(Appearance appearance) {
    const Inks ink(appearance);
    return QString(R"(
QPushButton {
  background: %1; color: %2; border: 1px solid %5; border-radius: 8px; padding: 7px 14px; min-height: 18px;
}
QPushButton:hover { border-color: %3; }
QPushButton:pressed { background: %6; }
QPushButton:focus { border: 2px solid %4; padding: 6px 13px; }
QPushButton#primary { background: %4; color: %7; border: 1px solid %4; font-weight: 600; }
QPushButton#primary:focus { border: 2px solid %2; }
QPushButton#primary:disabled { background: %5; color: %3; border-color: %5; }
)")
        .arg(ink.fill, ink.primary, ink.secondary, ink.accent, ink.line, ink.pressed, ink.onAccent);
}

QString dialogStyleSheet(Appearance appearance) {
    const Inks ink(appearance);
    return QString(R"(
QDialog { background: %1; }
QLabel { color: %3; background: transparent; }
QLabel[role="secondary"], QLabel[role="feedback"] { color: %4; }
QLabel[role="feedback"][problem="true"] { color: %7; }
QLineEdit {
  background: %2; color: %3; border: 1px solid %6; border-radius: 8px; padding: 7px 10px;
  selection-background-color: %5; selection-color: %8;
}
QLineEdit:focus { border: 2px solid %5; padding: 6px 9px; }
QLineEdit:disabled { color: %4; }
)")
               .arg(ink.surface, ink.fill, ink.primary, ink.secondary, ink.accent, ink.line, ink.warning,
                    ink.onAccent) +
           buttonStyleSheet(appearance);
}

QLabel* styledLabel(const QString& text, const char* role, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setProperty("role", role);
    if (std::string_view(role) == "heading") {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() + 2);
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

LockBadge::LockBadge(Appearance appearance, QWidget* parent) : QWidget(parent), appearance_(appearance) {
    setFixedSize(badgeSide, badgeSide);
    // A picture, not a control: nothing to name for a screen reader.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LockBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour(MirlTheme::fill, appearance_));
    painter.drawEllipse(rect());

    const QColor accent = colour(MirlTheme::accent, appearance_);
    const QPointF centre = QRectF(rect()).center();
    // The shackle: an arch above the body.
    QPen shackle(accent, 3.2, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(shackle);
    painter.setBrush(Qt::NoBrush);
    QPainterPath arch;
    const double halfWidth = 7.0, top = centre.y() - 13.0, joint = centre.y() - 1.0;
    arch.moveTo(centre.x() - halfWidth, joint);
    arch.lineTo(centre.x() - halfWidth, top + halfWidth);
    arch.arcTo(QRectF(centre.x() - halfWidth, top, 2 * halfWidth, 2 * halfWidth), 180, -180);
    arch.lineTo(centre.x() + halfWidth, joint);
    painter.drawPath(arch);
    // The body, with a keyhole cut out of it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    QRectF body(centre.x() - 12.0, centre.y() - 3.0, 24.0, 18.0);
    painter.drawRoundedRect(body, 4.0, 4.0);
    painter.setBrush(colour(MirlTheme::fill, appearance_));
    painter.drawEllipse(QPointF(centre.x(), body.center().y() - 1.5), 2.6, 2.6);
    painter.drawRect(QRectF(centre.x() - 1.1, body.center().y() - 1.0, 2.2, 5.5));
}

}  // namespace mirl
