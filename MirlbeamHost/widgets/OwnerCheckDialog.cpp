/*
 * Runs one password prompt from ask() to a single answer. submit() takes the text out of the field
 * and hands it to a worker thread; the worker posts the result as an event, which event() passes
 * to finished() on the dialog's own thread. A failed check leaves the dialog open for another try,
 * while the other results and a cancel go through answer(). The worker touches neither checking_
 * nor answered_, which between them decide when deleteLater() is called.
 */
#include "MirlbeamHost/widgets/OwnerCheckDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cstring>

#include "MirlbeamHost/widgets/DialogStyle.h"

namespace mirl {
namespace {

constexpr int dialogWidth = 360;

/// The check's answer, carried from the check's thread to the dialog's.
class CheckedEvent final : public QEvent {
  public:
    // Hides QEvent::type() for this class. It is called from the worker (in the constructor) and
    // from the dialog's thread (in event()); a function's static is initialised once even then, so
    // both see the same number.
    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    explicit CheckedEvent(platform::OwnerCheck::Result answer) : QEvent(type()), result(answer) {}
    platform::OwnerCheck::Result result;
};

}  // namespace

// The dialog must be made with new, since it ends itself through deleteLater().
OwnerCheckDialog::OwnerCheckDialog(platform::OwnerCheck& check, const std::string& reason,
                                   MirlTheme::Appearance appearance)
    : check_(check), appearance_(appearance) {
    setWindowTitle("Mirlbeam");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setAccessibleName("Password needed");
    setStyleSheet(dialogStyleSheet(appearance_));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 26, 28, 22);
    layout->setSpacing(0);
    layout->addWidget(new LockBadge(appearance_, this), 0, Qt::AlignHCenter);
    layout->addSpacing(14);

    // A reason may read as the end of a sentence ("use this Mac again"); as a heading it starts with
    // a capital.
    QString headingText = QString::fromStdString(reason);
    if (!headingText.isEmpty()) headingText[0] = headingText[0].toUpper();
    auto* heading = styledLabel(headingText, "heading", this);
    heading->setAccessibleName(heading->text());
    layout->addWidget(heading);
    layout->addSpacing(6);
    layout->addWidget(styledLabel("Enter your password to allow this.", "secondary", this));
    layout->addSpacing(18);

    field_ = new QLineEdit(this);
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText("Password");
    field_->setAccessibleName("Password");
    field_->setAccessibleDescription(heading->text());
    field_->setAttribute(Qt::WA_InputMethodEnabled, false);
    layout->addWidget(field_);
    layout->addSpacing(8);

    feedback_ = styledLabel("", "feedback", this);
    feedback_->setAccessibleName("Status");
    // Room for one line always, so that the buttons stay put when a message appears.
    feedback_->setMinimumHeight(feedback_->fontMetrics().height());
    layout->addWidget(feedback_);
    layout->addSpacing(14);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setAccessibleName("Cancel");
    // Without this, Cancel would become the default button while it has the focus, and Return
    // would press it.
    cancel_->setAutoDefault(false);
    allow_ = new QPushButton("Allow", this);
    allow_->setAccessibleName("Allow");
    allow_->setObjectName("primary");
    allow_->setDefault(true);
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(allow_, 1);
    layout->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(allow_, &QPushButton::clicked, this, [this] { submit(); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });
    // textEdited reports the person's typing only, so the clear() in submit() does not come
    // through here. A message about a wrong password stays until the next keystroke.
    connect(field_, &QLineEdit::textEdited, this, [this] {
        if (!checking_) showFeedback("", false);
    });

    setFixedWidth(dialogWidth);
    adjustSize();
    // heightForWidth() is not positive when nothing in the layout wraps; the height that
    // adjustSize() found is used then.
    setFixedSize(dialogWidth, heightForWidth(dialogWidth) > 0 ? heightForWidth(dialogWidth) : height());
}

OwnerCheckDialog::~OwnerCheckDialog() {
    // The worker uses `this` and check_, so it must end before any member goes. An event it has
    // posted by then is dropped with the dialog.
    if (worker_.joinable()) worker_.join();
}

// Returns at once, as show() does not block; the outcome arrives later through `onDone`.
void OwnerCheckDialog::ask(std::function<void(Outcome)> onDone) {
    onDone_ = std::move(onDone);
    show();
    raise();
    activateWindow();
    field_->setFocus();
}

void OwnerCheckDialog::submit() {
    // Return in the field can arrive twice, from the field and through the default button; the
    // second finds checking_ set and does nothing.
    if (checking_ || answered_) return;
    QByteArray typed = field_->text().toUtf8();
    field_->clear();
    setChecking(true);
    // The last worker has already posted its result, or checking_ would still be set, so this wait
    // is short. It cannot be left out: assigning to a std::thread that is still joinable ends the
    // program.
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread([this, typed = std::move(typed)]() mutable {
        auto result =
            check_.verify(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())));
        ::explicit_bzero(typed.data(), static_cast<std::size_t>(typed.size()));
        // postEvent takes the event over and deletes it after delivery, or with the dialog.
        QCoreApplication::postEvent(
            this, new CheckedEvent(result));  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
    });
}

bool OwnerCheckDialog::event(QEvent* event) {
    if (event->type() != CheckedEvent::type()) return QDialog::event(event);
    finished(static_cast<CheckedEvent*>(event)->result);
    return true;
}

void OwnerCheckDialog::finished(platform::OwnerCheck::Result result) {
    // Comes before everything else: answer() deletes the dialog only while checking_ is false, and
    // a disabled field would not take the focus back after a failed try.
    setChecking(false);
    // Cancelled during the check: the caller has had its answer, so the result is dropped and the
    // deletion that answer() put off happens now.
    if (answered_) {
        deleteLater();
        return;
    }
    switch (result) {
        case platform::OwnerCheck::Result::passed:
            answer(Outcome::passed);
            break;
        case platform::OwnerCheck::Result::noPassword:
            answer(Outcome::noPassword);
            break;
        case platform::OwnerCheck::Result::unavailable:
            answer(Outcome::unavailable);
            break;
        case platform::OwnerCheck::Result::failed:
            showFeedback("Wrong password. Try again.", true);
            field_->setFocus();
            break;
    }
}

// Escape and Cancel both end here. QDialog::reject() is not called, so the dialog's rejected()
// signal is not sent; the outcome goes through onDone_ alone.
void OwnerCheckDialog::reject() {
    answer(Outcome::cancelled);
}

void OwnerCheckDialog::closeEvent(QCloseEvent* event) {
    // The close itself is refused, and answer() does the hiding, so that closing during a check
    // leaves the dialog alive until the worker's event arrives.
    event->ignore();
    answer(Outcome::cancelled);
}

void OwnerCheckDialog::answer(Outcome outcome) {
    if (answered_) return;
    answered_ = true;
    hide();
    // During a check the deletion is left to finished(); deleting here would make the destructor
    // wait for the worker on the main thread.
    if (!checking_) deleteLater();
    // The callback is moved out before it runs, so it cannot run twice, and it comes last because
    // it may do anything to the dialog. deleteLater() only schedules, so the dialog still exists
    // here.
    if (auto done = std::exchange(onDone_, nullptr)) done(outcome);
}

// Cancel stays enabled during a check. Ending one leaves "Checking…" in place; finished() then
// either replaces it or has the dialog hidden.
void OwnerCheckDialog::setChecking(bool checking) {
    checking_ = checking;
    field_->setEnabled(!checking);
    allow_->setEnabled(!checking);
    if (checking) showFeedback("Checking…", false);
}

void OwnerCheckDialog::showFeedback(const QString& text, bool isProblem) {
    feedback_->setProperty("problem", isProblem);
    feedback_->setText(text);
    feedback_->setAccessibleName(text.isEmpty() ? QString("Status") : text);
    // A changed property takes effect in the style sheet only once it is polished again.
    feedback_->style()->unpolish(feedback_);
    feedback_->style()->polish(feedback_);
}

}  // namespace mirl
