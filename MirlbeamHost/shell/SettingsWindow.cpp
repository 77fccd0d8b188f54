/*
 * Makes, shows and drops two top-level windows, one around a SettingsView and one around an
 * AwaySetupView. A request refreshes the model first, so that new content is built from current
 * values, then makes the window if its pointer is null and brings it to the front. A closing
 * ShellWindow calls back into windowWillClose, which clears the matching pointer, and deletes
 * itself once control is back in the event loop.
 */
#include "MirlbeamHost/shell/SettingsWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "MirlbeamHost/shell/AwaySetupView.h"
#include "MirlbeamHost/shell/SettingsView.h"

namespace mirl {
namespace {

/// A window as tall as its content at its fixed width, whatever the content shows now. Escape and
/// the desktop's close shortcut close it, as its close button does.
class ShellWindow final : public QWidget {
  public:
    ShellWindow(int width, std::function<void(const QWidget*)> willClose)
        : willClose_(std::move(willClose)), width_(width) {
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        setFixedWidth(width);
    }
    void fit() { setFixedHeight(heightForWidth(width_)); }

  protected:
    bool event(QEvent* event) override {
        // Qt posts this event when the content's size needs change, for instance when a row
        // appears or hides; the fixed height would otherwise stay at its old value.
        if (event->type() == QEvent::LayoutRequest) {
            bool handled = QWidget::event(event);
            fit();
            return handled;
        }
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Close))
            close();
        else
            QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        // The callback is taken out before it runs, so a second close event cannot report again
        // and clear the pointer to a window made since.
        if (auto notice = std::exchange(willClose_, nullptr)) notice(this);
        deleteLater();
    }

  private:
    std::function<void(const QWidget*)> willClose_;
    int width_;
};

}  // namespace

SettingsWindow::SettingsWindow(WindowServices services) : s_(std::move(services)) {}

SettingsWindow::~SettingsWindow() {
    // Deleting a widget does not run its closeEvent override, so nothing calls back into this
    // half-destroyed object.
    delete window_.data();
    delete setup_.data();
}

void SettingsWindow::showSettings() {
    s_.model.refresh();
    if (!window_) window_ = makeWindow("Mirlbeam Settings", SettingsView::width, new SettingsView(s_));
    bringForward(window_);
}

void SettingsWindow::showAway() {
    s_.model.refresh();
    if (!setup_) setup_ = makeWindow("Away from Home", AwaySetupView::width, new AwaySetupView(s_));
    bringForward(setup_);
}

void SettingsWindow::windowWillClose(const QWidget* closing) {
    // The pointer is cleared by hand because deleteLater leaves the window alive for a while, and
    // a request in that time would bring the closing window back.
    if (closing == setup_.data())
        setup_ = nullptr;
    else
        window_ = nullptr;
}

QWidget* SettingsWindow::makeWindow(const QString& title, int width, QWidget* content) {
    auto* window = new ShellWindow(width, [this](const QWidget* closing) { windowWillClose(closing); });
    window->setWindowTitle(title);
    window->setAccessibleName(title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->fit();
    if (auto* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    return window;
}

void SettingsWindow::bringForward(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace mirl
