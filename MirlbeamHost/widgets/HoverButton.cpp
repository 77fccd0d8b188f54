/*
 * Paints a flat button according to whether it is pressed, under the pointer or focused, and keeps
 * its child widgets from taking the mouse. Enter and leave events set the one flag kept here and
 * ask for a repaint, which reads it back through highlight(). Children are made transparent to the
 * mouse as they are polished and again on each show.
 */
#include "MirlbeamHost/widgets/HoverButton.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "MirlbeamHost/widgets/PanelStyle.h"

namespace mirl {
namespace {

constexpr double focusRing = 1.5;

}  // namespace

HoverButton::HoverButton(QWidget* parent) : QAbstractButton(parent) {
    // Focus from the keyboard only, so that the ring shows where keys would go, not where a click was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

// isDown() is asked first, so a pressed button under the pointer gets 0.14 rather than 0.08.
double HoverButton::highlight() const {
    if (isDown()) return pressOpacity;
    if (isOver_) return hoverOpacity;
    return 0;
}

void HoverButton::enterEvent(QEnterEvent* event) {
    isOver_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event) {
    isOver_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void HoverButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == 0) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void HoverButton::childEvent(QChildEvent* event) {
    QAbstractButton::childEvent(event);
    // Not ChildAdded, which arrives from within the child's own constructor, before it is a whole
    // widget.
    if (event->type() == QEvent::ChildPolished) passClicksThrough();
}

void HoverButton::showEvent(QShowEvent* event) {
    passClicksThrough();
    QAbstractButton::showEvent(event);
}

void HoverButton::passClicksThrough() {
    // The label's pieces take no mouse, so the whole rectangle is the button's.
    for (auto* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HoverButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (double opacity = highlight(); opacity > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(panel::themed(MirlTheme::primary, palette(), opacity));
        painter.drawRoundedRect(area, radius, radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(panel::themed(MirlTheme::accent, palette()), focusRing));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so moving the path in by 0.75 puts the outer edge of the
        // 1.5 wide ring on the highlight's edge.
        double in = focusRing / 2;
        painter.drawRoundedRect(area.adjusted(in, in, -in, -in), radius, radius);
    }
}

}  // namespace mirl
