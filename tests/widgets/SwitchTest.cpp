// The switch: the mouse and Space toggle it and say so, a state set from outside is shown at once,
// and it is drawn on the accent colour only when on.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "MirlbeamHost/widgets/Switch.h"

namespace mirl {
namespace {

/// The colour near the track's left end, where the knob is only when off.
QColor trackColour(Switch& toggle) {
    QImage picture = toggle.grab().toImage();
    return picture.pixelColor(picture.width() / 4, picture.height() / 2);
}

TEST(Switch, TogglesByMouseAndSpaceAndShowsItsState) {
    Switch toggle;
    toggle.setAccessibleName("Privacy mode");
    toggle.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toggle));
    QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
    QColor off = trackColour(toggle);

    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    QTest::qWait(Switch::slideMilliseconds + 60);
    // The accent, a shade darker or lighter while the pointer is over it.
    EXPECT_EQ(trackColour(toggle).hue(), toggle.palette().color(QPalette::Highlight).hue());

    toggle.setFocus();
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(toggled.count(), 2);

    QTest::qWait(Switch::slideMilliseconds + 60);
    EXPECT_EQ(trackColour(toggle), off);
    toggle.setChecked(true);  // From a model: shown at once, without a slide.
    EXPECT_EQ(trackColour(toggle).hue(), toggle.palette().color(QPalette::Highlight).hue());

    auto* accessible = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Privacy mode");
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_TRUE(accessible->state().checked);
}

}  // namespace
}  // namespace mirl
