#include "MirlbeamHost/shell/MenuPanel.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "MirlbeamHost/shell/PanelView.h"
#include "MirlbeamHost/widgets/PanelStyle.h"
#include "kit/base/Log.h"

namespace mirl {
namespace {

constexpr double edgeOpacity = 0.12;

/// The panel's window: rounded, closing on Esc and when another window becomes active.
class PanelWindow final : public QWidget {
  public:
    PanelWindow(bool translucent, std::function<void()> onClose, std::function<void()> onLook)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
          translucent_(translucent),
          onClose_(std::move(onClose)),
          onLook_(std::move(onLook)) {
        setAttribute(Qt::WA_TranslucentBackground, translucent_);
        setWindowTitle("Mirlbeam");
        setAccessibleName("Mirlbeam");
        setFocusPolicy(Qt::StrongFocus);
    }

    /// Closed: it tells nobody any more.
    void disown() {
        onClose_ = nullptr;
        onLook_ = nullptr;
    }

  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowDeactivate && onClose_) onClose_();
        // The desktop's look changed: the panel's colours are chosen as it is made.
        if (event->type() == QEvent::ApplicationPaletteChange && onLook_)
            QTimer::singleShot(0, this, [look = onLook_] { look(); });
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            if (onClose_) onClose_();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (!translucent_) setMask(QRegion(outline(rect()).toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, translucent_);
        auto path = outline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(QPen(panel::themed(MirlTheme::primary, palette(), edgeOpacity), 1));
        // Opaque: nothing here blurs what lies below, and windows showing through would muddle the text.
        // The compositor's part is the soft corners.
        painter.setBrush(panel::themed(MirlTheme::surface, palette()));
        painter.drawPath(path);
    }

  private:
    static QPainterPath outline(QRectF area) {
        QPainterPath path;
        path.addRoundedRect(area, MenuPanel::radius, MenuPanel::radius);
        return path;
    }

    bool translucent_;
    std::function<void()> onClose_;
    std::function<void()> onLook_;
};

}  // namespace

MenuPanel::MenuPanel(PanelModel& model, Services services) : model_(model), services_(std::move(services)) {
    model_.actions.close = [this] { close(); };
    timer_.setInterval(refreshInterval);
    QObject::connect(&timer_, &QTimer::timeout, [this] { model_.refresh(); });
}

MenuPanel::~MenuPanel() {
    model_.actions.close = [] {};
    close();
    delete closing_;
}

QRect MenuPanel::placement(QRect anchor, QRect available, QSize size) {
    int x = std::min(available.right() + 1 - size.width() - margin,
                     std::max(anchor.center().x() - size.width() / 2, available.left() + margin));
    int height = std::min(size.height(), available.height() - 2 * margin);
    bool upwards = anchor.center().y() > available.center().y();
    int y = upwards ? anchor.top() - gap - height : anchor.bottom() + 1 + gap;
    // The gap to the icon wins over the margin: a tray lies just outside the free area.
    y = std::clamp(y, available.top(), available.bottom() + 1 - height);
    return {x, y, size.width(), height};
}

void MenuPanel::toggle(std::optional<QRect> anchor) {
    if (isOpen()) {
        close();
        return;
    }
    if (everClosed_ && std::chrono::steady_clock::now() - closedAt_ <= reopenGuard) return;
    open(anchor);
}

void MenuPanel::open(std::optional<QRect> anchor) {
    if (isOpen()) {
        window_->raise();
        window_->activateWindow();
        return;
    }
    anchor_ = anchor && anchor->isValid() ? *anchor : QRect(QCursor::pos(), QSize(1, 1));
    QScreen* screen = QGuiApplication::screenAt(anchor_.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    available_ = screen ? screen->availableGeometry() : anchor_;

    services_.beforeOpening();
    model_.refresh();

    bool translucent = services_.hasCompositor();
    auto* window = new PanelWindow(
        translucent, [this] { close(); },
        [this] {
            close();
            open(anchor_);
        });
    window_ = window;
    auto* scroll = new QScrollArea(window);
    scroll_ = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    view_ = new PanelView(model_, services_.appIcon, [this](QSize size) { sizeChanged(size); });
    scroll->setWidget(view_);
    // The window paints the panel's background; the scroll area would fill its own over it.
    view_->setAutoFillBackground(false);
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    sizeChanged({PanelView::panelWidth, view_->neededHeight()});
    log("shell").info("panel opened at {},{}", window_->x(), window_->y());
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->setFocus(Qt::PopupFocusReason);
    timer_.start();
}

void MenuPanel::sizeChanged(QSize size) {
    // The view's first report comes while it is being made, before it is in place.
    if (!window_ || !view_) return;
    // Placed again from the same icon: the panel keeps the edge that faces it while it grows.
    QRect frame = placement(anchor_, available_, size);
    // Content taller than the screen scrolls, and gives the scroll bar its width rather than
    // widening the panel.
    int bar = size.height() > frame.height() ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
    view_->setFixedWidth(PanelView::panelWidth - bar);
    window_->setGeometry(frame);
}

void MenuPanel::close() {
    if (!window_) return;
    timer_.stop();
    closedAt_ = std::chrono::steady_clock::now();
    everClosed_ = true;
    auto* window = static_cast<PanelWindow*>(window_.data());
    window_ = nullptr;
    view_ = nullptr;
    scroll_ = nullptr;
    window->disown();
    window->hide();
    // Not at once: the close may come from a click of one of its own buttons.
    delete closing_;
    closing_ = window;
    window->deleteLater();
}

}  // namespace mirl
