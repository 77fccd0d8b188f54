#pragma once
// Asks the person at this computer for the account's password before something private is shown:
// a reason line, a password field, and "Cancel" and "Allow". A wrong password says so and lets the
// person try again; Escape or closing the window cancels.
//
// Threads: made, used and answered on the main thread. Each try runs `OwnerCheck::verify` on a thread
// of its own, so the window stays responsive through PAM's delay; the typed text goes to that thread
// once and is wiped there after the check. The dialog deletes itself once it has answered and its
// check has finished (a cancel during a check answers at once and waits for the check unseen).
// Deleting it early waits for a check under way.

#include <QDialog>
#include <functional>
#include <string>
#include <thread>

#include "kit/base/MirlTheme.h"
#include "platform/OwnerCheck.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace mirl {

class OwnerCheckDialog final : public QDialog {
  public:
    enum class Outcome {
        passed,
        cancelled,
        /// The account has no password.
        noPassword,
        /// The system cannot check one.
        unavailable,
    };

    /// `check` must outlive the dialog. `reason` is shown as it is, as plain text.
    OwnerCheckDialog(platform::OwnerCheck& check, const std::string& reason,
                     MirlTheme::Appearance appearance = MirlTheme::Appearance::unknown);
    ~OwnerCheckDialog() override;
    OwnerCheckDialog(const OwnerCheckDialog&) = delete;
    OwnerCheckDialog& operator=(const OwnerCheckDialog&) = delete;

    /// Shows the dialog; `onDone` runs once, with how it ended.
    void ask(std::function<void(Outcome)> onDone);

    bool isChecking() const { return checking_; }

  protected:
    bool event(QEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void submit();
    void finished(platform::OwnerCheck::Result result);
    void answer(Outcome outcome);
    void setChecking(bool checking);
    void showFeedback(const QString& text, bool isProblem);

    platform::OwnerCheck& check_;
    MirlTheme::Appearance appearance_;
    QLineEdit* field_ = nullptr;
    QLabel* feedback_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* allow_ = nullptr;
    std::function<void(Outcome)> onDone_;
    std::thread worker_;
    bool checking_ = false;
    bool answered_ = false;
};

}  // namespace mirl
