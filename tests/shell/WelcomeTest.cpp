// The first-run window: when it is due, what Continue records and does, and that closing it by hand
// records nothing. The toolkit draws off screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "MirlbeamHost/shell/Welcome.h"
#include "tests/fakes/FakePlatform.h"

namespace mirl {
namespace {

struct Due {
    const char* stored;  ///< Settings before: "w" welcomed, "p" pending, "i" isPaused stored (as false).
    bool hasPhones;
    bool welcomed;      ///< What alreadyWelcomed answers.
    const char* after;  ///< Settings after, in the same letters.
};

std::string letters(test::FakeDefaults& defaults) {
    std::string out;
    if (defaults.boolean("welcomed")) out += 'w';
    if (defaults.boolean("welcomePending")) out += 'p';
    if (defaults.contains("isPaused")) out += 'i';
    return out;
}

TEST(Welcome, IsDueForANewUserUntilAnsweredAndNeverForAComputerInUse) {
    const Due cases[] = {
        {"", false, false, "p"},  // a fresh user: due, and due again at the next launch
        {"p", false, false, "p"},
        {"p", true, false, "p"},   // the pending window wins over a device paired meanwhile
        {"i", false, true, "wi"},  // sharing was switched on or off at some time
        {"", true, true, "w"},     // a device is paired
        {"w", false, true, "w"},
    };
    for (const auto& c : cases) {
        test::FakeDefaults defaults;
        for (char k : std::string(c.stored)) {
            if (k == 'w') defaults.setBoolean("welcomed", true);
            if (k == 'p') defaults.setBoolean("welcomePending", true);
            if (k == 'i') defaults.setBoolean("isPaused", false);
        }
        Welcome welcome(defaults);
        EXPECT_EQ(welcome.alreadyWelcomed(c.hasPhones), c.welcomed) << c.stored << ' ' << c.hasPhones;
        EXPECT_EQ(letters(defaults), c.after) << c.stored << ' ' << c.hasPhones;
    }
}

class WelcomeWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        defaults.setBoolean("welcomePending", true);
        welcome.show({[this] { done += "share "; }, [this] { done += "open "; }});
        QApplication::processEvents();
        ASSERT_TRUE(welcome.window());
        for (auto* box : welcome.window()->findChildren<QCheckBox*>())
            (box->text() == "Share this Mac" ? share : open) = box;
        proceed = welcome.window()->findChild<QPushButton*>();
        ASSERT_TRUE(share && open && proceed);
    }

    test::FakeDefaults defaults;
    Welcome welcome{defaults};
    std::string done;
    QCheckBox* share = nullptr;
    QCheckBox* open = nullptr;
    QPushButton* proceed = nullptr;
};

TEST_F(WelcomeWindow, ContinueRecordsTheAnswerThenSharesAndOpensInThatOrder) {
    EXPECT_EQ(welcome.window()->windowTitle(), "Welcome to Mirlbeam");
    EXPECT_TRUE(share->isChecked());
    EXPECT_FALSE(open->isChecked());
    QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(8, open->height() / 2));
    QTest::mouseClick(proceed, Qt::LeftButton);
    EXPECT_EQ(done, "share open ");
    EXPECT_EQ(letters(defaults), "w");
    EXPECT_FALSE(welcome.window());
}

TEST_F(WelcomeWindow, ContinueIsOffWithNeitherChoiceAndReturnPressesItFromAChoice) {
    share->setChecked(false);
    EXPECT_FALSE(proceed->isEnabled());
    QTest::keyClick(welcome.window(), Qt::Key_Return);
    EXPECT_EQ(done, "");
    // Return presses Continue also while a choice has the focus.
    open->setChecked(true);
    open->setFocus();
    EXPECT_TRUE(proceed->isEnabled());
    QTest::keyClick(open, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !done.empty(); }));
    EXPECT_EQ(done, "open ");
}

TEST_F(WelcomeWindow, ClosingItByHandRecordsNothing) {
    welcome.window()->close();
    QApplication::processEvents();
    EXPECT_FALSE(welcome.window());
    EXPECT_EQ(done, "");
    EXPECT_EQ(letters(defaults), "p") << "it comes back at the next launch";
}

}  // namespace
}  // namespace mirl
