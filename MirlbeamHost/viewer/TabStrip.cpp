#include "MirlbeamHost/viewer/TabStrip.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

namespace mirl {
namespace {

/// What one notch of the wheel (120 eighths of a degree) moves the strip, in points.
constexpr int pointsPerNotch = 60;
constexpr int eighthsPerNotch = 120;
/// How wide the fade at an edge with more tabs beyond it is, in points.
constexpr int fadeWidth = 24;

}  // namespace

/// Lies over the strip without taking any clicks, and fades each edge that has tabs beyond it into
/// the toolbar's background.
class TabStrip::Fades final : public QWidget {
  public:
    explicit Fades(QScrollBar* bar, QWidget* parent) : QWidget(parent), bar_(bar) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { update(); });
        QObject::connect(bar, &QScrollBar::rangeChanged, this, [this] { update(); });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor solid = palette().color(QPalette::Window);
        QColor clear = solid;
        clear.setAlpha(0);
        auto fade = [&](int from, int to) {
            QLinearGradient gradient(from, 0, to, 0);
            gradient.setColorAt(0, clear);
            gradient.setColorAt(1, solid);
            painter.fillRect(QRect(std::min(from, to), 0, fadeWidth, height()), gradient);
        };
        if (bar_->value() > bar_->minimum()) fade(fadeWidth, 0);
        if (bar_->value() < bar_->maximum()) fade(width() - fadeWidth, width());
    }

  private:
    QScrollBar* bar_;
};

TabStrip::TabStrip(Session& session, QWidget* parent)
    : QScrollArea(parent),
      session_(session),
      row_(new QWidget),
      fades_(new Fades(horizontalScrollBar(), this)),
      layout_(new QHBoxLayout(row_)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Tabs"));
    // The toolbar's own background shows through.
    viewport()->setAutoFillBackground(false);
    row_->setAutoFillBackground(false);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing);
    layout_->addStretch(1);
    setWidget(row_);
    setWidgetResizable(true);
    row_->installEventFilter(this);
    refresh();
}

void TabStrip::refresh() {
    const auto& model = session_.model();
    std::vector<TabButton*> kept;
    TabButton* active = nullptr;
    int place = 0;
    for (const MirlTab& tab : model.tabs) {
        if (tab.isTerminal()) continue;
        auto found =
            std::find_if(buttons_.begin(), buttons_.end(), [&](TabButton* b) { return b->tab() == tab.id; });
        TabButton* button = nullptr;
        if (found != buttons_.end()) {
            button = *found;
            buttons_.erase(found);
        } else {
            button = new TabButton(session_, tab, row_);
        }
        bool isActive = model.activeTabID == tab.id;
        button->setTab(tab, isActive);
        layout_->insertWidget(place++, button);
        if (isActive) active = button;
        kept.push_back(button);
    }
    for (TabButton* gone : buttons_) {
        layout_->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    buttons_ = std::move(kept);
    updateGeometry();
    if (active) {
        // Once the row has its new layout.
        QTimer::singleShot(0, this, [this, id = active->tab()] {
            for (TabButton* b : buttons_)
                if (b->tab() == id) ensureWidgetVisible(b, 0, 0);
        });
    }
}

QSize TabStrip::sizeHint() const {
    return row_->sizeHint();
}

QSize TabStrip::minimumSizeHint() const {
    // A single tab's worth, so that the toolbar's other places keep room beside a long strip.
    int height = row_->sizeHint().height();
    if (buttons_.empty()) return {0, height};
    return {std::min(buttons_.front()->minimumSizeHint().width(), row_->sizeHint().width()), height};
}

bool TabStrip::eventFilter(QObject* watched, QEvent* event) {
    // The row lays itself out anew after `refresh` too, when a new button is shown only later on.
    // The scroll area would merely scroll; the toolbar must give the strip its new width.
    if (watched == row_ && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void TabStrip::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fades_->setGeometry(rect());
    fades_->raise();
}

void TabStrip::wheelEvent(QWheelEvent* event) {
    // The strip scrolls only sideways, so the common up-and-down wheel moves it too.
    QPoint delta = event->angleDelta();
    int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - steps * pointsPerNotch / eighthsPerNotch);
    event->accept();
}

}  // namespace mirl
