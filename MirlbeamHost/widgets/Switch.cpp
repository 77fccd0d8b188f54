#include "MirlbeamHost/widgets/Switch.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace mirl {
namespace {

/// Around the knob, inside the track.
constexpr double knobInset = 2;
/// The focus ring's width, and its distance from the track.
constexpr double focusRing = 2;
/// How much lighter or darker the track is under the pointer.
constexpr int hoverFactor = 112;

/// What assistive tools see of a switch: a check box, checked while on, whose "Toggle" is a turn as a
/// click is. (Qt's own button would only flip the state, past the owner.)
class AccessibleSwitch final : public QAccessibleWidget {
  public:
    explicit AccessibleSwitch(Switch* widget) : QAccessibleWidget(widget, QAccessible::CheckBox) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = control()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == toggleAction() || name == pressAction()) {
            if (control()->isEnabled()) control()->turnLater();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == toggleAction()) return {QStringLiteral("space")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

  private:
    Switch* control() const { return static_cast<Switch*>(widget()); }
};

QAccessibleInterface* accessibleSwitch(const QString&, QObject* object) {
    if (auto* widget = dynamic_cast<Switch*>(object)) return new AccessibleSwitch(widget);
    return nullptr;
}

}  // namespace

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
    [[maybe_unused]] static const bool described = [] {
        QAccessible::installFactory(accessibleSwitch);
        return true;
    }();
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    slide_.setDuration(slideMilliseconds);
    slide_.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        position_ = value.toDouble();
        update();
    });
    // A click and Space both end in `clicked`; the state is still the owner's old one.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { turned(); });
}

void Switch::turnLater() {
    // Once the asking call has its answer: the owner may ask the person first, in a loop of its own.
    QTimer::singleShot(0, this, [this] {
        // A window that waits for an answer (the owner's own question, say) keeps the person's
        // clicks and keys from every other window; it keeps an assistive tool's turn away too.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != window() && !modal->isAncestorOf(this)) return;
        click();
    });
}

void Switch::turned() {
    bool on = !isChecked();
    asked_ = on;
    if (owner_) owner_(on);
}

QSize Switch::sizeHint() const {
    int margin = static_cast<int>(2 * (focusRing + 1));
    return {trackWidth + margin, trackHeight + margin};
}

void Switch::checkStateSet() {
    // The outcome of the person's turn slides there; any other change (a model that changed
    // elsewhere) simply is where it should be.
    if (asked_ == isChecked()) {
        asked_.reset();
        slideTo(isChecked());
        return;
    }
    const double target = isChecked() ? 1 : 0;
    if (slide_.state() == QAbstractAnimation::Running && (slide_.endValue().toDouble() > 0.5) == isChecked())
        return;
    slide_.stop();
    position_ = target;
    update();
}

void Switch::nextCheckState() {
    // A turn changes nothing by itself: the owner decides, and shows what came of it.
}

void Switch::slideTo(bool on) {
    slide_.stop();
    slide_.setStartValue(position_);
    slide_.setEndValue(on ? 1.0 : 0.0);
    slide_.start();
}

void Switch::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Switch::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF track(0, 0, trackWidth, trackHeight);
    track.moveCenter(QRectF(rect()).center());
    const double radius = track.height() / 2;
    const QPalette& colours = palette();
    const bool dark = colours.color(QPalette::Window).lightness() < 128;

    if (hasFocus()) {
        QColor ring = colours.color(QPalette::Highlight);
        ring.setAlphaF(0.5F);
        painter.setPen(QPen(ring, focusRing));
        painter.setBrush(Qt::NoBrush);
        double out = focusRing / 2 + 1;
        painter.drawRoundedRect(track.adjusted(-out, -out, out, out), radius + out, radius + out);
    }

    QColor off = colours.color(QPalette::Mid);
    QColor on = colours.color(QPalette::Highlight);
    QColor fill = position_ >= 0.5 ? on : off;
    if (hovered_ && isEnabled()) fill = dark ? fill.lighter(hoverFactor) : fill.darker(hoverFactor);
    if (!isEnabled()) fill.setAlphaF(0.4F);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    double knob = track.height() - 2 * knobInset;
    double left = track.left() + knobInset + position_ * (track.width() - knob - 2 * knobInset);
    QRectF knobRect(left, track.top() + knobInset, knob, knob);
    QColor shadow(0, 0, 0, 40);
    painter.setBrush(shadow);
    painter.drawEllipse(knobRect.translated(0, 0.75));
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 160));
    painter.drawEllipse(knobRect);
}

}  // namespace mirl
