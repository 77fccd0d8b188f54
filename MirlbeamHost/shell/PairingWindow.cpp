/*
 * Builds a new dialog for each secret and brings the close button, Esc, close() and the expiry
 * onto one path. Each ends in the dialog's closeEvent, which calls closed(), and that clears the
 * state before it tells the owner. The dialog deletes itself once closed, so window_ is a guarded
 * pointer to it and not its owner in normal use.
 */
#include "MirlbeamHost/shell/PairingWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "MirlbeamHost/widgets/Labels.h"
#include "MirlbeamHost/widgets/QrImage.h"

namespace mirl {
namespace {

constexpr int windowWidth = 380;

/// The QR image on a white card with rounded corners, enlarged without smoothing so that every
/// module stays sharp.
class QrCard final : public QWidget {
  public:
    explicit QrCard(QImage image) : image_(std::move(image)) {
        // 220 for the code and 12 on each side make a card of 244 by 244.
        setFixedSize(PairingWindow::qrSide + 2 * padding, PairingWindow::qrSide + 2 * padding);
        setAccessibleName("Pairing QR code");
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Fixed white, not a palette colour, so that the light border a scanner needs stays in a
        // dark look too.
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(rect(), radius, radius);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(padding, padding, PairingWindow::qrSide, PairingWindow::qrSide), image_);
    }

  private:
    static constexpr int padding = 12;
    static constexpr double radius = 10;
    QImage image_;
};

/// Tells the controller when it closes, however that happens.
class PairingDialog final : public QWidget {
  public:
    explicit PairingDialog(std::function<void()> onClosed) : onClosed_(std::move(onClosed)) {}

  protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        // Emptied before the call, so a second close event finds nothing to run.
        if (auto callback = std::exchange(onClosed_, nullptr)) callback();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape)
            close();
        else
            QWidget::keyPressEvent(event);
    }

  private:
    std::function<void()> onClosed_;
};

QLabel* text(const QString& content, QWidget* parent, int pointDelta, bool bold, bool secondary) {
    return plainLabel(content, parent,
                      {.pointDelta = double(pointDelta),
                       .bold = bold,
                       .secondary = secondary,
                       .alignment = Qt::AlignHCenter});
}

}  // namespace

PairingWindow::PairingWindow(Queue& main) : main_(main) {}

PairingWindow::~PairingWindow() {
    // Dropped first, so that destroying this object never calls back into an owner that may itself
    // be going away.
    onClose_ = nullptr;
    delete window_.data();
}

void PairingWindow::show(const PairingSecret& secret, std::function<void()> onClose) {
    // Must come before the new callback is stored: closing runs closed() before it returns, which
    // takes whatever onClose_ holds, and that must still be the earlier window's callback.
    close();
    onClose_ = std::move(onClose);

    auto* window = new PairingDialog([this] { closed(); });
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle("Pair an iPhone or iPad");
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint);
    window->setFixedWidth(windowWidth);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    layout->addWidget(text("Scan this with Mirlbeam on your iPhone or iPad", window, 2, true, false));
    // Without an image the window still pairs, by the typed code alone.
    if (auto image = qrImage(secret.codePayload())) {
        auto* card = new QrCard(*image);
        layout->addWidget(card, 0, Qt::AlignHCenter);
    }
    layout->addWidget(
        text("There, tap this Mac, then Scan Code.\nOr type this code:", window, 0, false, true));
    auto* code = new QLabel(QString::fromStdString(secret.code()), window);
    code->setTextFormat(Qt::PlainText);
    code->setAlignment(Qt::AlignHCenter);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    code->setFocusPolicy(Qt::StrongFocus);
    code->setAccessibleName("Pairing code");
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(window->font().pointSizeF());
    code->setFont(mono);
    layout->addWidget(code);
    layout->addWidget(
        text("Anyone with this code can see and control this Mac's windows. It works once, until this "
             "window closes, for up to 10 minutes.",
             window, -2, false, true));
    window->adjustSize();
    window->setFixedSize(windowWidth, window->heightForWidth(windowWidth));

    if (auto* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        window->move(area.center() - window->rect().center());
    }
    window_ = window;
    window->show();
    window->raise();
    window->activateWindow();
    // The timer is not cancelled when the window closes; its number goes stale instead. The first
    // window gets 1 and closing it makes the count 2, so the second gets 3, and the first one's
    // timer compares 1 with 3 and leaves the second open.
    main_.after(lifetime, lifetime_([this, shown = ++showing_] {
                    if (shown == showing_) close();
                }));
}

void PairingWindow::close() {
    if (window_) window_->close();
}

void PairingWindow::closed() {
    ++showing_;
    window_ = nullptr;
    // Taken out and called last, so that the callback sees no window shown and may call show()
    // again, which stores a new callback.
    if (auto callback = std::exchange(onClose_, nullptr)) callback();
}

}  // namespace mirl
