/*
 * Opens, closes and tears down one top-level window over a session made on demand. `show` creates
 * the session before the window, because the root widget inside keeps a reference to it; for the
 * same reason `end` deletes the widgets first. A close by the person runs through `closeEvent`
 * into `windowWillClose`, which disconnects and lets go of the window but leaves the session for
 * the next `show`. `end` deletes the window directly, so that path is not taken. The size travels
 * between runs as four numbers in one settings string.
 */
#include "MirlbeamHost/viewer/Viewer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <sstream>

#include "MirlbeamHost/viewer/ViewerRoot.h"
#include "MirlbeamHost/widgets/OwnerCheckDialog.h"

namespace mirl {

/// Tells the viewer when the person closes it, by its close button or Ctrl+W.
class Viewer::Window final : public QWidget {
  public:
    explicit Window(std::function<void()> onClose) : onClose_(std::move(onClose)) {
        // The shortcut goes through `close`, so the keyboard and the close button both end in
        // `closeEvent`.
        auto* closing = new QShortcut(QKeySequence::Close, this);
        connect(closing, &QShortcut::activated, this, &QWidget::close);
    }

  protected:
    void closeEvent(QCloseEvent* event) override {
        // The callback may schedule this window's deletion but must not delete it outright: the
        // event is still accepted after it returns.
        if (onClose_) onClose_();
        event->accept();
    }

  private:
    std::function<void()> onClose_;
};

Viewer::Viewer(Queue& main, platform::Defaults& defaults, Platform platform,
               std::function<MirlTheme::Appearance()> appearance)
    : main_(main), defaults_(defaults), platform_(std::move(platform)), appearance_(std::move(appearance)) {}

Viewer::~Viewer() {
    end();
}

void Viewer::show() {
    if (!session_) {
        session_ = std::make_unique<Session>(Session::Services{
            main_, platform_.net, platform_.watch, platform_.decode, platform_.dial, platform_.browser,
            platform_.path, platform_.keyboard, defaults_, platform_.decoders, platform_.supportFolder,
            platform_.iconFolder, platform_.computerName, platform_.tailscaleAddresses,
            [this](const std::string& reason, std::function<void(Session::OwnerAnswer)> answer) {
                // The appearance is asked for when the check starts, so the dialog matches the
                // look of that moment.
                auto* dialog = new OwnerCheckDialog(platform_.ownerCheck, reason, appearance_());
                dialog->ask([answer = std::move(answer)](OwnerCheckDialog::Outcome outcome) {
                    switch (outcome) {
                        case OwnerCheckDialog::Outcome::passed:
                            return answer(Session::OwnerAnswer::passed);
                        case OwnerCheckDialog::Outcome::cancelled:
                            return answer(Session::OwnerAnswer::cancelled);
                        case OwnerCheckDialog::Outcome::noPassword:
                            return answer(Session::OwnerAnswer::noPasscode);
                        case OwnerCheckDialog::Outcome::unavailable:
                            return answer(Session::OwnerAnswer::unavailable);
                    }
                });
            }});
    }
    if (!window_) {
        auto* window = new Window([this] { windowWillClose(); });
        window->setWindowTitle(ViewerRoot::defaultTitle);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* root = new ViewerRoot(*session_, main_, platform_.keyNames, ownHostID_, window);
        root->setPaintFence(platform_.paintFence);
        layout->addWidget(root);
        window->setMinimumSize(ViewerRoot::minimumWidth, ViewerRoot::minimumHeight);
        restoreSize(*window);
        // Centring works from the window's own size, so it has to follow `restoreSize`.
        if (auto* screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
        window_ = window;
        window->show();
    }
    window_->raise();
    window_->activateWindow();
}

// Can run twice, as when the destructor follows an explicit call: the second time the pointers are
// already null and nothing happens.
void Viewer::end() {
    if (window_) {
        rememberSize(*window_);
        delete window_.data();
    }
    // A window closed just now still waits to be deleted; its pages must go before the session.
    delete closing_.data();
    session_.reset();
}

void Viewer::windowWillClose() {
    if (session_) {
        session_->saveTabs();
        session_->clearResume();
        session_->disconnect();
    }
    if (window_) {
        rememberSize(*window_);
        // Deleted once its close has been handled; `end` deletes it sooner when the program ends.
        closing_ = window_;
        window_->deleteLater();
    }
    // Cleared at once, without waiting for the deletion, so that a `show` in between builds a new
    // window instead of raising the closing one.
    window_ = nullptr;
}

// Reads "x y width height" but uses just the last two. "40 60 900 700" gives 900 by 700; "40 60
// 480 700" is under the narrowest width of 500 and falls back to 1100 by 760, as does text that
// doesn't parse.
void Viewer::restoreSize(QWidget& window) {
    QSize size(contentWidth, contentHeight);
    if (auto saved = defaults_.string(frameKey)) {
        std::istringstream in(*saved);
        int x = 0, y = 0, width = 0, height = 0;
        if (in >> x >> y >> width >> height && width >= narrowestRemembered && height > 0)
            size = QSize(width, height);
    }
    // Never larger than the screen it opens on.
    if (auto* screen = QGuiApplication::primaryScreen()) size = size.boundedTo(screen->availableSize());
    // The minimum is applied last, so it wins over a smaller screen.
    window.resize(size.expandedTo(window.minimumSize()));
}

void Viewer::rememberSize(const QWidget& window) {
    // `geometry` leaves out the window's frame, as `resize` does, so the size doesn't grow from
    // one run to the next.
    const QRect frame = window.geometry();
    std::ostringstream out;
    out << frame.x() << ' ' << frame.y() << ' ' << frame.width() << ' ' << frame.height();
    defaults_.setString(frameKey, out.str());
}

}  // namespace mirl
