/*
 * Draws one tab as a capsule and turns clicks on it into session calls. What it shows comes from
 * outside through setTab, while hovering is tracked here; both end in showState, which decides on
 * the close mark and asks for a repaint. A click changes nothing in the button itself: it asks the
 * session, and the new state comes back through setTab.
 */
#include "MirlbeamHost/viewer/TabButton.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "MirlbeamHost/viewer/ViewParts.h"
#include "MirlbeamHost/widgets/Symbols.h"

namespace mirl {
namespace {

/// The active tab's capsule: the text colour, faint, as a fill that works on light and dark.
constexpr float activeFill = 0.11F;
/// The close mark, a bold "x" somewhat smaller than caption text, in points.
constexpr int closeSide = 9;
constexpr int closeButtonSide = 16;
constexpr double focusRing = 2;

}  // namespace

TabButton::TabButton(Session& session, const MirlTab& tab, QWidget* parent)
    : QAbstractButton(parent),
      session_(session),
      tab_(tab.id),
      icon_(new QLabel(this)),
      name_(new ElidedLabel(narrowestName, widestName, this)),
      close_(new QToolButton(this)) {
    // Checkable, yet a click does not toggle it, because nextCheckState is overridden to do
    // nothing. The checked state changes only in setTab.
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);  // The keyboard reaches it; a click does not leave a focus ring.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(insetX, insetY, insetX, insetY);
    row->setSpacing(spacing);
    icon_->setFixedSize(iconSide, iconSide);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(name_, 1, Qt::AlignVCenter);
    row->addWidget(close_, 0, Qt::AlignVCenter);

    close_->setAutoRaise(true);
    close_->setFixedSize(closeButtonSide, closeButtonSide);
    close_->setIconSize({closeSide, closeSide});
    close_->setFocusPolicy(Qt::TabFocus);
    close_->setToolTip(QStringLiteral("Close tab"));
    close_->setAccessibleName(QStringLiteral("Close tab"));
    close_->setCursor(Qt::ArrowCursor);
    // The mark comes and goes without the tab changing width, so that the strip holds still under
    // the pointer.
    QSizePolicy keep = close_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    close_->setSizePolicy(keep);
    // The tab is named by its id when the delayed call runs, so nothing here relies on the MirlTab
    // the constructor was given.
    QObject::connect(close_, &QToolButton::clicked, this,
                     [this] { afterThisEvent(this, [this] { session_.close(tab_); }); });
    QObject::connect(this, &QAbstractButton::clicked, this,
                     [this] { afterThisEvent(this, [this] { session_.select(tab_); }); });

    paintIcons();
    // Starts as inactive; the strip's refresh calls setTab again straight after creation with the
    // real state.
    setTab(tab, false);
}

void TabButton::setTab(const MirlTab& tab, bool isActive) {
    QString name = oneLine(tab.appName);
    name_->setText(name);
    setAccessibleName(name);
    QString title = oneLine(tab.title);
    setToolTip(title);
    setAccessibleDescription(title);
    QPixmap picture = appIcon(session_.model(), tab.bundleID, iconSide, devicePixelRatioF());
    icon_->setPixmap(picture);
    // A hidden label takes no room in the row, so a tab without an icon begins with its name.
    icon_->setVisible(!picture.isNull());
    isActive_ = isActive;
    // Painting goes by isActive_; the checked state is what Qt reports to assistive tools.
    setChecked(isActive);
    showState();
}

void TabButton::showState() {
    close_->setVisible(isActive_ || isHovering_);
    update();
}

void TabButton::paintIcons() {
    // The symbol is drawn in a fixed colour, so a palette change has to build it anew, as
    // changeEvent does.
    close_->setIcon(symbolIcon("x-lg", palette().color(QPalette::WindowText)));
}

bool TabButton::hitButton(const QPoint& pos) const {
    // The capsule takes the clicks, but the close mark keeps its own.
    return rect().contains(pos) && !(showsClose() && close_->geometry().contains(pos));
}

void TabButton::enterEvent(QEnterEvent* event) {
    isHovering_ = true;
    showState();
    QAbstractButton::enterEvent(event);
}

void TabButton::leaveEvent(QEvent* event) {
    isHovering_ = false;
    showState();
    QAbstractButton::leaveEvent(event);
}

void TabButton::keyPressEvent(QKeyEvent* event) {
    // Return and Enter are handled here, while Space is left to the base class. Both ways end in
    // the clicked signal, so the keyboard selects a tab just as the pointer does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TabButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) paintIcons();
    QAbstractButton::changeEvent(event);
}

void TabButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One point is left free on each side so that the smoothed edge is not cut off. A button 26
    // points high gets a capsule of 24 and a radius of 12.
    QRectF capsule = QRectF(rect()).adjusted(1, 1, -1, -1);
    double radius = capsule.height() / 2;
    if (isActive_ || isDown()) {
        QColor fill = palette().color(QPalette::WindowText);
        // An inactive tab being pressed gets half the fill, 0.055; the active one keeps 0.11
        // whether pressed or not.
        fill.setAlphaF(isDown() && !isActive_ ? activeFill / 2 : activeFill);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(capsule, radius, radius);
    }
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        painter.setPen(QPen(ring, focusRing));
        painter.setBrush(Qt::NoBrush);
        // A pen draws centred on its path, so the path moves in by half the pen's width. The
        // ring's outer edge then meets the capsule's edge.
        QRectF inner = capsule.adjusted(focusRing / 2, focusRing / 2, -focusRing / 2, -focusRing / 2);
        painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    }
}

}  // namespace mirl
