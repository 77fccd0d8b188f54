/*
 * Decides whether the first-run question is due, asks it in a window, and stores and carries out
 * the answer. The state is two flags in the defaults: alreadyWelcomed reads them and may set them
 * at launch, while finish settles them when Continue is pressed. Closing the window in another way
 * leaves them as they were, so a pending question stays pending. The window belongs to Qt once
 * shown, and a guarded pointer follows it.
 */
#include "MirlbeamHost/shell/Welcome.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "MirlbeamHost/server/HostServer.h"
#include "MirlbeamHost/widgets/Labels.h"

namespace mirl {
namespace {

constexpr const char* welcomedKey = "welcomed";
constexpr const char* pendingKey = "welcomePending";
constexpr int windowWidth = 440;
constexpr int padding = 24;
constexpr int spacing = 18;
/// Between a choice and the sentence that explains it.
constexpr int detailSpacing = 2;

QLabel* label(const QString& text, QWidget* parent, double pointDelta, bool bold, bool secondary) {
    return plainLabel(text, parent, {.pointDelta = pointDelta, .bold = bold, .secondary = secondary});
}

/// A checkbox with a title, and under it the sentence that explains it.
QCheckBox* choice(QVBoxLayout* into, QWidget* parent, const QString& title, const QString& detail, bool on) {
    auto* box = new QCheckBox(title, parent);
    QFont font = box->font();
    font.setBold(true);
    box->setFont(font);
    box->setChecked(on);
    box->setAccessibleDescription(detail);
    auto* sentence = label(detail, parent, 0, false, true);
    // The sentence starts where the title does, past the box.
    int indent = box->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                 box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    sentence->setContentsMargins(indent, 0, 0, 0);
    auto* pair = new QVBoxLayout;
    pair->setSpacing(detailSpacing);
    pair->addWidget(box);
    pair->addWidget(sentence);
    into->addLayout(pair);
    return box;
}

/// Forgets the window when it closes by its close button; Escape closes it too. Return presses the
/// default button wherever the focus is, as in a dialog.
class WelcomeWindow final : public QWidget {
  public:
    using QWidget::QWidget;
    // Null until show has made the button; until then Return goes to the base class.
    QPushButton* defaultButton = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape)
            close();
        else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && defaultButton)
            defaultButton->animateClick();
        else
            QWidget::keyPressEvent(event);
    }
};

}  // namespace

Welcome::~Welcome() {
    // The Continue handler holds a pointer to this object, so the window must not outlive it.
    delete window_.data();
}

bool Welcome::alreadyWelcomed(bool hasPhones) {
    if (defaults_.boolean(welcomedKey)) return true;
    // Asked before the signs of earlier use below. Otherwise a device paired after the first
    // launch, but before Continue was pressed, would count as earlier use and the question would
    // be lost.
    if (defaults_.boolean(pendingKey)) {
        defaults_.setBoolean(pendingKey, true);
        return false;
    }
    // What counts is that the paused setting exists, not its value: sharing that was switched on
    // again also shows earlier use.
    if (!hasPhones && !defaults_.contains(HostServer::pausedKey)) {
        defaults_.setBoolean(pendingKey, true);
        return false;
    }
    // Recorded so that later launches stop at the first check, even if the paired devices are
    // removed.
    defaults_.setBoolean(welcomedKey, true);
    return true;
}

void Welcome::show(Actions actions) {
    actions_ = std::move(actions);
    // A window still open from an earlier call is replaced, so there is one at most and it goes
    // with the new actions.
    delete window_.data();

    auto* window = new WelcomeWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle("Welcome to Mirlbeam");
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    layout->addWidget(label("How will you use Mirlbeam on this Mac?", window, 3, true, false));
    auto* share = choice(
        layout, window, "Share this Mac",
        "Use its apps from your iPhone, iPad or another Mac. It stays awake while sharing is on.", true);
    auto* open = choice(layout, window, "Open my other Macs",
                        "Use the apps of a Mac that shares, from this one.", false);
    layout->addWidget(
        label("You can change this any time from Mirlbeam in the menu bar.", window, -1, false, true));

    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* proceed = new QPushButton("Continue", window);
    proceed->setDefault(true);
    proceed->setAutoDefault(true);
    // The window is not a QDialog, which would act on the default button itself, so its key
    // handler is told which button to press.
    window->defaultButton = proceed;
    row->addWidget(proceed);
    layout->addLayout(row);

    auto update = [share, open, proceed] { proceed->setEnabled(share->isChecked() || open->isChecked()); };
    QObject::connect(share, &QCheckBox::toggled, window, update);
    QObject::connect(open, &QCheckBox::toggled, window, update);
    QObject::connect(proceed, &QPushButton::clicked, window,
                     [this, share, open] { finish(share->isChecked(), open->isChecked()); });
    // The toggled signals report later changes only; this call sets the button's first state.
    update();

    window->setFixedWidth(windowWidth);
    // Measured once all the content is in the layout, since wrapped sentences decide the height at
    // this width.
    window->setFixedHeight(window->heightForWidth(windowWidth));
    if (auto* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window_ = window;
    window->show();
    window->raise();
    window->activateWindow();
    proceed->setFocus();
}

void Welcome::finish(bool share, bool open) {
    // Stored before the window closes and the actions run, so the answer holds whatever they do.
    defaults_.setBoolean(welcomedKey, true);
    defaults_.remove(pendingKey);
    if (window_) {
        // Closed here, not by its button: the answer is already recorded.
        window_->close();
        // With WA_DeleteOnClose the window is deleted later, from the event loop. Clearing the
        // pointer now keeps a call to show from an action from deleting it inside its own button's
        // click.
        window_ = nullptr;
    }
    if (share && actions_.share) actions_.share();
    if (open && actions_.open) actions_.open();
}

}  // namespace mirl
