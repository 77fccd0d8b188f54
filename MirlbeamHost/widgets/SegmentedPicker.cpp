/*
 * Shows a row of exclusive buttons on a shared track and keeps exactly one chosen. Clicks arrive
 * through each segment's toggled signal and arrow keys through an event filter on the segments;
 * both end in setCurrent(), which sets the checked state, the focus policy and the focus together,
 * then reports a change through onChange. The picker paints the track, and each segment paints its
 * own plate, hover, ring and title over it.
 */
#include "MirlbeamHost/widgets/SegmentedPicker.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

namespace mirl {
namespace {

constexpr int trackInset = 2;
constexpr double trackRadius = 7;
constexpr double plateRadius = 5.5;
constexpr int segmentHeight = 24;
constexpr int segmentPadding = 14;
/// The track: the text colour, mostly transparent.
constexpr float trackAlpha = 0.08F;
constexpr float hoverAlpha = 0.06F;
constexpr float focusAlpha = 0.6F;

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

class Segment final : public QAbstractButton {
  public:
    Segment(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        // Siblings under one parent exclude each other, and a click on the checked one does not
        // uncheck it.
        setAutoExclusive(true);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // A title 40 wide asks for 40 + 2 * 14 = 68 by 24; with the insets the track is 24 + 2 * 2
        // = 28 high.
        return {fontMetrics().horizontalAdvance(text()) + 2 * segmentPadding, segmentHeight};
    }

  protected:
    void focusInEvent(QFocusEvent* event) override {
        // The ring is for those who move by keys; a click shows the choice well enough.
        keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                         event->reason() == Qt::ShortcutFocusReason;
        QAbstractButton::focusInEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colours = palette();
        QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked()) {
            // A raised plate: white in the light look, the controls' grey in the dark one.
            painter.setPen(Qt::NoPen);
            // The plate's shadow, drawn first and 0.75 lower, so that only a thin edge shows below
            // the plate.
            painter.setBrush(QColor(0, 0, 0, isDark(colours) ? 60 : 28));
            painter.drawRoundedRect(plate.translated(0, 0.75), plateRadius, plateRadius);
            painter.setBrush(isDark(colours) ? colours.color(QPalette::Button).lighter(115)
                                             : QColor(Qt::white));
            painter.drawRoundedRect(plate, plateRadius, plateRadius);
        } else if (underMouse()) {
            QColor hover = colours.color(QPalette::WindowText);
            hover.setAlphaF(hoverAlpha);
            painter.setPen(Qt::NoPen);
            painter.setBrush(hover);
            painter.drawRoundedRect(plate, plateRadius, plateRadius);
        }
        if (hasFocus() && keyboardFocus_) {
            QColor ring = colours.color(QPalette::Highlight);
            ring.setAlphaF(focusAlpha);
            painter.setPen(QPen(ring, 2));
            painter.setBrush(Qt::NoBrush);
            // The 2 wide pen is centred on a path moved in by 1, so the ring's outer edge meets
            // the plate's; the radius shrinks by the same 1 to stay parallel.
            painter.drawRoundedRect(plate.adjusted(1, 1, -1, -1), plateRadius - 1, plateRadius - 1);
        }
        QFont font = painter.font();
        font.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

  private:
    bool keyboardFocus_ = false;
};

}  // namespace

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(trackInset, trackInset, trackInset, trackInset);
    row->setSpacing(trackInset);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new Segment(titles[i], this);
        segments_.push_back(segment);
        // Key presses go to the focused segment, not to the picker, so the picker has to watch
        // them there.
        segment->installEventFilter(this);
        row->addWidget(segment);
        connect(segment, &QAbstractButton::toggled, this, [this, i](bool on) {
            if (on) setCurrent(i);
        });
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // With no titles this returns at the range check, and nothing is chosen.
    setCurrent(0);
}

void SegmentedPicker::setCurrent(int index) {
    if (index < 0 || index >= int(segments_.size())) return;
    const bool changed = index != current_;
    // Read before the loop changes anything. Focus follows the choice only if a segment already
    // had it, so a change from outside does not pull the focus here.
    const bool focused =
        std::any_of(segments_.begin(), segments_.end(), [](auto* s) { return s->hasFocus(); });
    // Must be set before the loop: setChecked(true) sends toggled, which calls setCurrent() again
    // with the same index. That inner call finds index == current_ and stays silent, so onChange
    // runs once, from the outer call.
    current_ = index;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const bool chosen = int(i) == index;
        segments_[i]->setChecked(chosen);
        // Tab stops at the chosen segment only; the arrows move between them.
        segments_[i]->setFocusPolicy(chosen ? Qt::StrongFocus : Qt::ClickFocus);
        if (chosen && focused) segments_[i]->setFocus(Qt::OtherFocusReason);
    }
    // Runs last, when buttons and focus already agree with the new index. Choosing the current
    // segment again reports nothing.
    if (changed && onChange) onChange(index);
}

bool SegmentedPicker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    int step = 0;
    switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            step = -1;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            step = 1;
            break;
        default:
            return QWidget::eventFilter(watched, event);
    }
    int next = current_ + step;
    if (next >= 0 && next < int(segments_.size())) {
        // Focus moves before the choice, with a Tab reason, so that the segment shows its ring.
        // The other way round, setCurrent() would move it with OtherFocusReason and no ring would
        // appear.
        segments_[static_cast<std::size_t>(next)]->setFocus(Qt::TabFocusReason);
        setCurrent(next);
    }
    // Arrow keys are consumed even at the ends: with three segments and the last chosen, Right
    // gives 3, which is out of range, and nothing moves. Passed on, they would reach
    // QAbstractButton, which has its own arrow handling.
    return true;
}

// A parent paints before its children, so the track lies beneath the segments.
void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(trackAlpha);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(rect()), trackRadius, trackRadius);
}

}  // namespace mirl
