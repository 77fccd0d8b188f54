// The remote window view's input: the pointer, the wheel, hovering and the keyboard.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "MirlbeamHost/viewer/RemoteMirlView.h"
#include "kit/base/LagStamps.h"
#include "kit/wire/KeyCodes.h"

namespace mirl {
namespace {

// X11's modifier state bits: the fifth modifier is AltGr (ISO_Level3_Shift) in every common layout,
// and these two carry the XKB group of a second or further layout.
constexpr std::uint32_t levelThreeMask = 0x80;
constexpr std::uint32_t groupMask = 0x6000;

/// Qt's wheel deltas count eighths of a degree: 120 for one notch, which the host takes as a line.
constexpr double deltaPerLine = 120;

/// Command, Control and Option are Ctrl, Super and Alt here.
KeyModifiers modifiersOf(Qt::KeyboardModifiers m) {
    KeyModifiers out;
    if (m & Qt::ControlModifier) out |= KeyModifiers::command;
    if (m & Qt::ShiftModifier) out |= KeyModifiers::shift;
    if (m & Qt::AltModifier) out |= KeyModifiers::option;
    if (m & Qt::MetaModifier) out |= KeyModifiers::control;
    return out;
}

Point positionOf(const QSinglePointEvent& event) {
    return {event.position().x(), event.position().y()};
}

std::uint8_t phaseBit(Qt::ScrollPhase phase) {
    switch (phase) {
        case Qt::ScrollBegin:
            return WheelStep::began;
        case Qt::ScrollUpdate:
            return WheelStep::changed;
        case Qt::ScrollEnd:
            return WheelStep::ended;
        default:
            return 0;
    }
}

/// The keys that only modify others go nowhere on their own.
bool isModifierKey(std::uint16_t code) {
    return code >= 54 && code <= 63;
}

/// Ctrl-W and Ctrl-Q close the viewer's tab and quit it, and never reach the host.
bool staysWithViewer(const QKeyEvent& event) {
    return modifiersOf(event.modifiers()) == KeyModifiers::command &&
           (event.key() == Qt::Key_W || event.key() == Qt::Key_Q);
}

/// What the key types, when it types something visible.
std::optional<Text> typedText(const QKeyEvent& event) {
    QString text = event.text();
    if (text.isEmpty() ||
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return std::nullopt;
    return Text(text.toStdString());
}

}  // namespace

std::optional<NormalizedPoint> RemoteMirlView::pointAt(Point p, bool clamped) const {
    auto placed = layout();
    if (!placed) return std::nullopt;
    return placed->map(p, clamped);
}

int RemoteMirlView::countClick(Point at, std::uint64_t timestamp) {
    const auto* hints = QGuiApplication::styleHints();
    int count = 1;
    if (lastPress_ && timestamp - lastPress_->timestamp <= std::uint64_t(hints->mouseDoubleClickInterval()) &&
        std::hypot(at.x - lastPress_->at.x, at.y - lastPress_->at.y) <= hints->mouseDoubleClickDistance())
        count = lastPress_->count + 1;
    lastPress_ = LastPress{at, timestamp, count};
    return count;
}

void RemoteMirlView::mousePressEvent(QMouseEvent* event) {
    Point at = positionOf(*event);
    auto modifiers = modifiersOf(event->modifiers());
    if (event->button() == Qt::RightButton) {
        if (auto point = pointAt(at, false); point && onClick) onClick(*point, 1, 1, modifiers);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    int count = countClick(at, event->timestamp());
    auto point = pointAt(at, false);
    if (!point) return;
    down_ = Press{at, *point, count, modifiers};
    isDragging_ = false;
}

void RemoteMirlView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt turns the second press into this; the view counts presses itself, up to 255.
    mousePressEvent(event);
}

void RemoteMirlView::mouseMoveEvent(QMouseEvent* event) {
    Point at = positionOf(*event);
    if (down_) {
        if (!(event->buttons() & Qt::LeftButton)) return;
        if (!isDragging_) {
            if (std::hypot(at.x - down_->at.x, at.y - down_->at.y) <= dragThreshold) return;
            isDragging_ = true;
            if (onDrag) onDrag(Scroll::Phase::began, down_->point, down_->modifiers);
        }
        if (auto point = pointAt(at, true); point && onDrag)
            onDrag(Scroll::Phase::changed, *point, down_->modifiers);
        return;
    }
    // The pointer passing over a window the person is not working in says nothing to the host: hovers
    // go out only while this window is the active one.
    if (!window()->isActiveWindow()) return;
    auto point = pointAt(at, false);
    if (!point) return;
    pendingHover_ = point;
    if (hoverScheduled_) return;
    hoverScheduled_ = true;
    main_.after(hoverInterval, lifetime_([this] { flushHover(); }));
}

void RemoteMirlView::flushHover() {
    hoverScheduled_ = false;
    if (!window()->isActiveWindow()) pendingHover_.reset();
    if (auto point = std::exchange(pendingHover_, std::nullopt); point && onHover) {
        hovering_ = true;
        onHover(point);
    }
}

void RemoteMirlView::endHover() {
    pendingHover_.reset();
    hovering_ = false;
    if (onHover) onHover(std::nullopt);
}

void RemoteMirlView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    auto released = std::exchange(down_, std::nullopt);
    if (!released) return;
    const auto& press = *released;
    if (isDragging_) {
        isDragging_ = false;
        auto point = pointAt(positionOf(*event), true).value_or(press.point);
        if (onDrag) onDrag(Scroll::Phase::ended, point, press.modifiers);
        return;
    }
    if (onClick) onClick(press.point, 0, std::uint8_t(std::clamp(press.count, 1, 255)), press.modifiers);
}

void RemoteMirlView::wheelEvent(QWheelEvent* event) {
    auto placed = layout();
    if (!placed || !(placed->content.width > 0)) return;
    auto point = placed->map(positionOf(*event), true);
    if (!point) return;
    WheelStep step;
    step.at = *point;
    step.inLines = event->pixelDelta().isNull();
    if (step.inLines) {
        step.dx = float(event->angleDelta().x() / deltaPerLine);
        step.dy = float(event->angleDelta().y() / deltaPerLine);
    } else {
        step.dx = float(event->pixelDelta().x() / placed->content.width);
        step.dy = float(event->pixelDelta().y() / placed->content.height);
    }
    if (event->phase() == Qt::ScrollMomentum)
        step.momentum = WheelStep::changed;
    else
        step.phase = phaseBit(event->phase());
    if (onWheel) onWheel(step);
}

void RemoteMirlView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    endHover();
}

bool RemoteMirlView::event(QEvent* event) {
    // Every chord but the viewer's own goes to the host, even one that a menu of the viewer's window
    // would otherwise take.
    if (event->type() == QEvent::ShortcutOverride) {
        if (!staysWithViewer(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
    }
    // The window stopped being the active one with the pointer over the picture: the hover ends there,
    // as it does when the pointer leaves, and the host's pointer goes back.
    if (event->type() == QEvent::WindowDeactivate && hovering_) endHover();
    return QWidget::event(event);
}

bool RemoteMirlView::focusNextPrevChild(bool) {
    return false;  // Tab goes to the host
}

void RemoteMirlView::keyPressEvent(QKeyEvent* event) {
    lag::stamp("key");
    if (!sendKey(*event)) event->ignore();
}

bool RemoteMirlView::sendKey(const QKeyEvent& event) {
    if (staysWithViewer(event)) return false;
    auto modifiers = modifiersOf(event.modifiers());
    auto name = keyNames_.nameOf(event.nativeScanCode());
    auto code = name ? KeyCodes::wireCode(*name) : std::nullopt;
    if (code && isModifierKey(*code)) return true;
    // A character from a third level (AltGr) or another layout group has no wire key: the host's key
    // at that position would type something else. It goes as text, unless a chord is being pressed.
    bool beyondModifiers = (event.modifiers() & Qt::GroupSwitchModifier) ||
                           (event.nativeModifiers() & (levelThreeMask | groupMask)) != 0 || !code;
    bool chord = !modifiers.isDisjoint({KeyModifiers::command, KeyModifiers::option, KeyModifiers::control});
    if (beyondModifiers && !chord)
        if (auto text = typedText(event)) {
            if (onText) onText(*text);
            return true;
        }
    if (!code) return false;
    if (onKey) onKey(*code, modifiers);
    return true;
}

}  // namespace mirl
