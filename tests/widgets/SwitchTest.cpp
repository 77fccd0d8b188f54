// The switch: a click, Space and the accessible toggle are each one turn that reaches the owner once
// with the state asked for; the switch shows what the owner decides, so a refused turn leaves it where
// it was; and it is drawn on the accent colour only when on.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <functional>
#include <vector>

#include "MirlbeamHost/widgets/Switch.h"

namespace mirl {
namespace {

/// The colour near the track's left end, where the knob is only when off.
QColor trackColour(Switch& toggle) {
    QImage picture = toggle.grab().toImage();
    return picture.pixelColor(picture.width() / 4, picture.height() / 2);
}

struct Way {
    const char* name;
    std::function<void(Switch&)> turn;
};

class SwitchTurns : public ::testing::TestWithParam<Way> {};

TEST_P(SwitchTurns, ReachTheOwnerOnceAndShowWhatItDecides) {
    Switch toggle;
    toggle.setAccessibleName("Privacy mode");
    toggle.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toggle));
    QColor off = trackColour(toggle);
    std::vector<bool> asked;
    bool allows = false;
    toggle.onTurned([&](bool on) {
        asked.push_back(on);
        if (allows) toggle.setChecked(on);
    });

    // Refused: the owner was asked once, and the switch stays off.
    GetParam().turn(toggle);
    EXPECT_EQ(asked, std::vector{true});
    EXPECT_FALSE(toggle.isChecked());
    QTest::qWait(Switch::slideMilliseconds + 60);
    EXPECT_EQ(trackColour(toggle), off);

    // Allowed: on, on the accent (a shade darker or lighter while the pointer is over it).
    allows = true;
    GetParam().turn(toggle);
    EXPECT_EQ(asked, (std::vector{true, true}));
    EXPECT_TRUE(toggle.isChecked());
    QTest::qWait(Switch::slideMilliseconds + 60);
    EXPECT_EQ(trackColour(toggle).hue(), toggle.palette().color(QPalette::Highlight).hue());
    GetParam().turn(toggle);
    EXPECT_EQ(asked, (std::vector{true, true, false}));
    EXPECT_FALSE(toggle.isChecked());

    auto* accessible = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Privacy mode");
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_FALSE(accessible->state().checked);
    toggle.setChecked(true);  // From a model: shown at once, without a slide.
    EXPECT_TRUE(accessible->state().checked);
    EXPECT_EQ(trackColour(toggle).hue(), toggle.palette().color(QPalette::Highlight).hue());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SwitchTurns,
    ::testing::Values(Way{"mouse", [](Switch& toggle) { QTest::mouseClick(&toggle, Qt::LeftButton); }},
                      Way{"space",
                          [](Switch& toggle) {
                              toggle.setFocus();
                              QTest::keyClick(&toggle, Qt::Key_Space);
                          }},
                      Way{"accessible",
                          [](Switch& toggle) {
                              auto* actions =
                                  QAccessible::queryAccessibleInterface(&toggle)->actionInterface();
                              ASSERT_TRUE(actions);
                              ASSERT_EQ(actions->actionNames().value(0),
                                        QAccessibleActionInterface::toggleAction());
                              actions->doAction(QAccessibleActionInterface::toggleAction());
                              QApplication::processEvents();
                          }}),
    [](const auto& each) { return std::string(each.param.name); });

TEST(Switch, IsNotTurnedWhileDisabledOrBlockedByAQuestion) {
    auto toggleByTool = [](Switch& toggle) {
        QAccessible::queryAccessibleInterface(&toggle)->actionInterface()->doAction(
            QAccessibleActionInterface::toggleAction());
        QApplication::processEvents();
    };
    Switch toggle;
    toggle.show();
    int turns = 0;
    toggle.onTurned([&](bool) { ++turns; });
    toggle.setEnabled(false);
    toggleByTool(toggle);
    EXPECT_EQ(turns, 0);

    // The owner's question is up: a second turn would ask it again behind the first.
    toggle.setEnabled(true);
    {
        QWidget question;
        question.setWindowModality(Qt::ApplicationModal);
        question.show();
        toggleByTool(toggle);
        EXPECT_EQ(turns, 0);
    }
    toggleByTool(toggle);
    EXPECT_EQ(turns, 1);
}

}  // namespace
}  // namespace mirl
