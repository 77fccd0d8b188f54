// The "Away from Home" window's steps for each state of the model, what its buttons ask for, and its
// tick, over scripted sources and a manual clock.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "MirlbeamHost/shell/AwaySetupView.h"
#include "MirlbeamHost/shell/AwayStepRow.h"
#include "tests/fakes/ManualQueue.h"
#include "tests/shell/ShellModel.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;
using Button = AwayStep::Button;

// Checks the steps the window offers, first as plain data and then on screen. Two cases change the
// sources behind the model, refresh it and read what reachSteps() and keepSteps() make of it.
// Another clicks the buttons of a real window and moves the manual clock to see its tick, and the
// last one draws a step's disc and measures the number on it. The problems made here carry their
// id in the advice, so a step's text tells which problem it chose.
AwayStatus::Problem problem(const char* id) {
    return {id, "A title", std::string("Advice for ") + id, false};
}

class AwaySetupViewTest : public ::testing::Test {
  protected:
    // Refreshes the model first, so a source changed just before the call counts. An index past
    // the last step makes at() throw, which fails the test instead of reading beyond the steps.
    AwayStep keep(std::size_t index) {
        shell.model.refresh();
        return keepSteps(shell.model, power.battery).at(index);
    }

    test::ManualQueue main;
    test::ShellModel shell;
    test::FixedPowerSupply power;
    std::vector<std::string> asked;
};

TEST_F(AwaySetupViewTest, ReachingStepsFollowTheTunnelApp) {
    shell.model.refresh();
    auto none = reachSteps(shell.model);
    EXPECT_FALSE(none[0].done);
    EXPECT_EQ(none[0].button, Button::downloadTailscale);
    EXPECT_EQ(none[1].button, Button::none) << "nothing to open before it is installed";

    shell.hasTailscaleApp = true;
    shell.model.refresh();
    auto off = reachSteps(shell.model);
    EXPECT_TRUE(off[0].done);
    EXPECT_EQ(off[0].button, Button::none);
    EXPECT_FALSE(off[1].done);
    EXPECT_EQ(off[1].button, Button::openTailscale);
    EXPECT_EQ(off[1].text, "Follow the steps Tailscale shows. Remember which account you use.");

    // An address with no problems is what ticks the second step. The last two steps concern the
    // other device and stay open even then.
    shell.away = AwayStatus{{"100.64.0.7"}, {}, true};
    shell.model.refresh();
    auto on = reachSteps(shell.model);
    EXPECT_TRUE(on[1].done);
    EXPECT_EQ(on[1].text, "This Mac can be reached from anywhere.");
    EXPECT_FALSE(on[2].done || on[3].done) << "the device's steps are never checked";
}

TEST_F(AwaySetupViewTest, KeepingStepsSayWhatStandsInTheWay) {
    EXPECT_EQ(keep(0).text, "Mirlbeam keeps it from going to sleep.");
    power.battery = true;
    EXPECT_EQ(keep(0).text,
              "Mirlbeam keeps it from going to sleep. Keep the lid open and the charger plugged in.");
    shell.defaults.setBoolean("isPaused", true);
    EXPECT_FALSE(keep(0).done);
    EXPECT_EQ(keep(0).text, "Sharing is off. Turn it on in Mirlbeam's menu.");

    const std::string note = "If you turn the display off yourself, it still locks ";
    struct Case {
        // As the rows show, the first value is the seconds from the display going off to the lock,
        // or none if no password is ever asked for. The second is in minutes and the third in
        // seconds, and a 0 in either means it never happens by itself.
        AwayCheck::Locking locking;
        bool done;
        std::string text;
    };
    // Part minutes are dropped: 90 s reads as 1 minute. The delay is added to the idle time: 30 s
    // and 30 s make the 1 minute of the sixth row. A step is done only if nobody being there does
    // not lead to a lock.
    const Case locks[] = {
        {{std::nullopt, 10, 600}, true, "It never asks for a password, so anyone near it can use it."},
        {{300, 0, 0}, true, note + "after 5 minutes."},
        {{90, 0, 0}, true, note + "after 1 minute."},
        {{0, 0, 0}, true, note + "right away."},
        {{0, 0, 600}, false, "It locks after about 10 minutes without anyone using it"},
        {{30, 0, 30}, false, "It locks after about 1 minute without"},
        {{0, 2, 0}, false, "It locks after about 2 minutes without"},
    };
    for (const auto& [locking, done, text] : locks) {
        shell.locking = locking;
        auto step = keep(1);
        EXPECT_EQ(step.done, done) << text;
        // Compares only the beginning, as some of these texts go on with advice.
        EXPECT_TRUE(step.text.starts_with(text)) << step.text;
        EXPECT_EQ(step.button, done ? Button::none : Button::lockScreenSettings) << text;
    }

    EXPECT_EQ(keep(2).button, Button::none);
    shell.defaults.setBoolean("refusesPrivacy", true);
    EXPECT_FALSE(keep(2).done);
    EXPECT_EQ(keep(2).button, Button::openSettings);
    EXPECT_EQ(keep(3).button, Button::openAtLogin);
    shell.opensAtLogin = true;
    EXPECT_EQ(keep(3).text, "It comes back after a restart, once someone logs in.");

    EXPECT_TRUE(keep(4).done);
    // The step shows one problem at a time. The login problem is passed over, having its own step
    // at index 3, so filevault is next in the list; power appears only once filevault is gone.
    shell.away = AwayStatus{{}, {problem("login"), problem("filevault"), problem("power")}, true};
    EXPECT_FALSE(keep(4).done);
    EXPECT_EQ(keep(4).text, "Advice for filevault");
    EXPECT_EQ(keep(4).button, Button::none);
    shell.away = AwayStatus{{}, {problem("power")}, true};
    EXPECT_EQ(keep(4).button, Button::energySettings);
    // The step carries the whole problem, which its button can then hand to the fix action.
    EXPECT_EQ(keep(4).problem, problem("power"));
}

TEST_F(AwaySetupViewTest, ShowsTheStepsTicksOnceASecondAndButtonsAskForTheirAction) {
    shell.model.actions.openTailscale = [this] { asked.push_back("tailscale"); };
    shell.model.actions.showSettings = [this] { asked.push_back("settings"); };
    shell.model.actions.openAtLogin = [this](bool on) { shell.opensAtLogin = on; };
    shell.model.actions.fix = [this](const AwayStatus::Problem& fixed) { asked.push_back(fixed.id.str()); };
    shell.defaults.setBoolean("refusesPrivacy", true);
    // Together with the refused privacy, the power problem and opening at login still off, this
    // gives each of the rows 1 to 4 a button to press.
    shell.locking = {0, 0, 600};
    shell.away = AwayStatus{{}, {problem("power")}, true};
    shell.model.refresh();
    std::vector<platform::SettingsPage> pages;
    AwaySetupView view({main, shell.model, shell.defaults, [] { return MirlTheme::Appearance::dark; },
                        [&](platform::SettingsPage page) { pages.push_back(page); }, power});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // A failed ASSERT leaves only this lambda: the click is skipped, and the test goes on to its
    // later checks.
    auto press = [](AwayStepRow* row) {
        ASSERT_TRUE(row->button()->isVisible()) << row->step().title;
        QTest::mouseClick(row->button(), Qt::LeftButton);
    };
    EXPECT_EQ(view.reachRows()[0]->button()->text(), "Download Tailscale");
    press(view.reachRows()[0]);
    // The keep rows have to be on screen before they are pressed, because press() insists on a
    // visible button.
    view.setPart(AwaySetupView::Part::keep);
    // Row 1 asks for the lock screen page, row 2 for the settings and row 4 for the power fix,
    // while row 3 only changes opensAtLogin. That is why asked ends with three entries, counting
    // the tunnel's.
    for (std::size_t i : {1U, 2U, 3U, 4U}) press(view.keepRows()[i]);
    EXPECT_EQ(asked, (std::vector<std::string>{"tailscale", "settings", "power"}));
    EXPECT_EQ(pages, std::vector<platform::SettingsPage>{platform::SettingsPage::lockScreen});
    EXPECT_FALSE(view.keepRows()[3]->button()->isVisible()) << "open at login is on after the refresh";
    EXPECT_EQ(view.keepRows()[3]->findChild<StepMark*>()->accessibleName(), "Done");

    // The model was refreshed before this point, so only the rise is compared: 3 s must give three
    // ticks.
    int refreshes = shell.refreshes;
    main.advance(3s);
    EXPECT_EQ(shell.awayRefreshes, 3);
    EXPECT_EQ(shell.refreshes, refreshes + 3);
}

TEST_F(AwaySetupViewTest, AStepsNumberKeepsItsSizeOnItsDiscWhateverTheDesktopsFont) {
    const QFont desktop = QApplication::font();
    QFont large = desktop;
    large.setPointSizeF(24);
    // Set before the disc is made, so it would take effect if the disc followed the desktop's
    // font. It is put back right after the drawing, as the font belongs to the whole application
    // and later tests use it.
    QApplication::setFont(large);
    StepMark mark([] { return MirlTheme::Appearance::light; }, nullptr);
    // An 8 has ink near its middle along its whole height, so the number of inked rows measures
    // how tall it was drawn.
    mark.set(8, false);
    const QImage drawn = mark.grab().toImage();
    QApplication::setFont(desktop);

    // The rows of the disc's middle that carry the number's ink, the text colour on the grey disc.
    int inked = 0;
    // Leaves out two rows at the top and two at the bottom, to keep the disc's edge out of the
    // count.
    for (int y = 2; y < StepMark::discSide - 2; ++y) {
        bool ink = false;
        // Looks at nine columns, four on each side of the centre. A row counts once, however many
        // of its pixels are dark.
        for (int x = StepMark::frameWidth / 2 - 4; x <= StepMark::frameWidth / 2 + 4; ++x)
            ink = ink || qGray(drawn.pixel(x, y)) < 120;
        inked += ink ? 1 : 0;
    }
    EXPECT_GE(inked, 7) << "no number was drawn";
    EXPECT_LE(inked, 11) << "the number grew with the desktop's font: " << inked << " rows of "
                         << StepMark::discSide;
}

}  // namespace
}  // namespace mirl
