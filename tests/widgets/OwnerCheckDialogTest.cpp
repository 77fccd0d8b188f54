// The owner-check dialog with the toolkit drawing off screen, driven from the keyboard as a person
// would, over a scriptable check that runs on the dialog's own thread as the real one does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <optional>

#include "MirlbeamHost/widgets/OwnerCheckDialog.h"
#include "tests/fakes/FakeOwnerCheck.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;
using Outcome = OwnerCheckDialog::Outcome;

// The longest that `until` waits, so a dialog that never answers fails its test instead of hanging
// the run.
constexpr auto answeredWithin = 5s;

// Each test starts with a dialog that has already been asked its question and has handled its
// first events. Every answer is appended to `outcomes`, so comparing the whole list also catches a
// second answer.
class OwnerCheckDialogTest : public ::testing::Test {
  protected:
    OwnerCheckDialogTest() {
        dialog = new OwnerCheckDialog(check, "Show the terminal on your Mac");
        dialog->ask([this](Outcome outcome) { outcomes.push_back(outcome); });
        QApplication::processEvents();
    }
    ~OwnerCheckDialogTest() override {
        // A test that stops early may leave the check held, so it is let go before the dialog is
        // deleted. If the dialog has already deleted itself, the pointer is null and the delete
        // does nothing.
        check.release();
        delete dialog.data();
    }

    QLineEdit* field() { return dialog->findChild<QLineEdit*>(); }
    QString feedback() {
        for (auto* label : dialog->findChildren<QLabel*>())
            if (label->property("role") == "feedback") return label->text();
        return {};
    }
    /// Key by key, as a keyboard sends them; the text may be any characters.
    void type(const QString& text) {
        for (QChar character : text) {
            // The key code is 0, so the character travels only in the event's text; that is how
            // "ä" and "ö" get through. The focus is looked up again for each event, as it may move
            // in between.
            QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(QApplication::focusWidget(), &down);
            QApplication::sendEvent(QApplication::focusWidget(), &up);
        }
    }
    void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    /// Lets the toolkit run until `done` holds.
    bool until(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + answeredWithin;
        while (!done()) {
            // Looked at only after `done` has failed, so a condition that already holds passes
            // however late it is.
            if (std::chrono::steady_clock::now() > deadline) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            // Outside a running event loop, deferred deletions wait for this.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return true;
    }
    bool checkDone() {
        // A deleted dialog counts as done, and testing the pointer first keeps `isChecking` from
        // being called on it.
        return until([&] { return !dialog || !dialog->isChecking(); });
    }

    test::FakeOwnerCheck check{"pässwörd 1"};
    // Becomes null when the dialog is deleted, which is how the tests see it go.
    QPointer<OwnerCheckDialog> dialog;
    std::vector<Outcome> outcomes;
};

TEST_F(OwnerCheckDialogTest, TheRightPasswordAndReturnPassOnce) {
    EXPECT_EQ(QApplication::focusWidget(), field()) << "the field does not take the keys at once";
    type("pässwörd 1");
    press(Qt::Key_Return);
    EXPECT_TRUE(until([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, std::vector{Outcome::passed});
    EXPECT_TRUE(until([&] { return !dialog; })) << "the dialog stayed after it answered";
    EXPECT_EQ(check.calls(), 1);
}

TEST_F(OwnerCheckDialogTest, AWrongPasswordSaysSoAndLetsThePersonTryAgain) {
    type("guess");
    press(Qt::Key_Return);
    ASSERT_TRUE(checkDone());
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(feedback(), "Wrong password. Try again.");
    EXPECT_TRUE(field()->isEnabled());
    EXPECT_TRUE(field()->text().isEmpty()) << "the wrong password stayed in the field";
    EXPECT_EQ(QApplication::focusWidget(), field());

    type("pässwörd 1");
    EXPECT_EQ(feedback(), "") << "the old message stayed while typing anew";
    // The second try goes through the button, where the first used Return, so both ways of
    // submitting are covered.
    dialog->findChild<QPushButton*>("primary")->click();
    EXPECT_TRUE(until([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, std::vector{Outcome::passed});
}

TEST_F(OwnerCheckDialogTest, EscapeTheCloseButtonAndCancelCancel) {
    press(Qt::Key_Escape);
    // Read without running the toolkit: the answer must arrive within the key press itself.
    EXPECT_EQ(outcomes, std::vector{Outcome::cancelled});

    for (bool byCloseButton : {true, false}) {
        // Empty until the callback runs, so no answer at all differs from a cancel. The callback
        // holds a reference to it, and the loop waits for the dialog to go before this leaves
        // scope.
        std::optional<Outcome> outcome;
        QPointer<OwnerCheckDialog> other = new OwnerCheckDialog(check, "Lift the curtain");
        other->ask([&](Outcome o) { outcome = o; });
        if (byCloseButton)
            other->close();
        else
            other->findChildren<QPushButton*>().front()->click();
        EXPECT_EQ(outcome, Outcome::cancelled) << (byCloseButton ? "the close button" : "Cancel");
        EXPECT_TRUE(until([&] { return !other; }));
    }
    // All three dialogs share this check, so one count covers every way of cancelling.
    EXPECT_EQ(check.calls(), 0);
}

TEST_F(OwnerCheckDialogTest, CancellingDuringACheckAnswersAtOnceAndIgnoresItsResult) {
    check.hold();
    type("pässwörd 1");
    press(Qt::Key_Return);
    // Without this wait, Escape could come before the check has begun, and the test would not
    // cover cancelling during one.
    check.waitForCalls(1);
    EXPECT_FALSE(field()->isEnabled()) << "the field took keys during the check";
    EXPECT_EQ(feedback(), "Checking…");
    press(Qt::Key_Escape);
    EXPECT_EQ(outcomes, std::vector{Outcome::cancelled});
    EXPECT_FALSE(dialog->isVisible());

    check.release();
    // Waiting for the dialog to go gives the late result, a pass for the right password, time to
    // show up in `outcomes`.
    EXPECT_TRUE(until([&] { return !dialog; }));
    EXPECT_EQ(outcomes, std::vector{Outcome::cancelled}) << "the late result was reported too";
}

TEST_F(OwnerCheckDialogTest, AnAccountThatCannotBeCheckedIsUnavailable) {
    check.setUnavailable(true);
    // Nothing was typed: an empty field is submitted too.
    press(Qt::Key_Return);
    EXPECT_TRUE(until([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, std::vector{Outcome::unavailable});
}

TEST_F(OwnerCheckDialogTest, EveryControlHasANameAndTakesFocus) {
    int controls = 0;
    for (auto* widget : dialog->findChildren<QWidget*>()) {
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisible()) continue;
        ++controls;
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->metaObject()->className();
    }
    EXPECT_EQ(controls, 3) << "the field and two buttons";
    auto* reason = dialog->findChildren<QLabel*>().front();
    EXPECT_EQ(reason->textFormat(), Qt::PlainText) << "a reason would be read as markup";
}

}  // namespace
}  // namespace mirl
