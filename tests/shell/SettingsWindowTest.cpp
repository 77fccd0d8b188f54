// The settings window and the "Away from Home" window off screen, over a model with scripted sources
// and a manual clock: what each switch writes and how it snaps back, the permission rows, the windows'
// lives, and that every control is named and reached from the keyboard.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "MirlbeamHost/shell/AwaySetupView.h"
#include "MirlbeamHost/shell/DesktopSettings.h"
#include "MirlbeamHost/shell/SettingsView.h"
#include "MirlbeamHost/shell/SettingsWindow.h"
#include "MirlbeamHost/widgets/Alert.h"
#include "MirlbeamHost/widgets/SegmentedPicker.h"
#include "MirlbeamHost/widgets/Switch.h"
#include "platform/linux/xdg/XdgLoginItem.h"
#include "tests/fakes/ManualQueue.h"
#include "tests/fakes/TempFolder.h"
#include "tests/shell/ShellModel.h"
#include "tests/widgets/FindWidgets.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;
using test::named;

class SettingsWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        shell.model.actions.allowTerminal = [this](bool on) {
            asked.push_back(on ? "terminal on" : "terminal off");
        };
        shell.model.actions.openAtLogin = [this](bool on) { shell.opensAtLogin = on; };
        shell.model.actions.allowRecording = [this] { asked.push_back("recording"); };
    }
    QWidget* openSettings() {
        settings.showSettings();
        QApplication::processEvents();
        return settings.window();
    }
    Switch* toggle(const char* name) { return named<Switch>(settings.window(), name); }

    test::ManualQueue main;
    test::ShellModel shell;
    test::FixedPowerSupply power;
    std::vector<platform::SettingsPage> pages;
    std::vector<std::string> asked;
    SettingsWindow settings{{main, shell.model, shell.defaults, [] { return MirlTheme::Appearance::light; },
                             [this](platform::SettingsPage page) { pages.push_back(page); }, power}};
};

TEST_F(SettingsWindowTest, PrivacySwitchesWriteTheOppositeDefaultAndTheFirstGatesTheSecond) {
    openSettings();
    auto* cover = toggle("Let devices cover this Mac's screen");
    auto* ignore = toggle("Ignore this Mac's mouse and keyboard meanwhile");
    ASSERT_TRUE(cover && ignore);
    EXPECT_TRUE(cover->isChecked() && ignore->isChecked()) << "a new installation has both on";
    EXPECT_EQ(settings.window()->width(), SettingsView::width);

    QTest::mouseClick(cover, Qt::LeftButton);
    EXPECT_TRUE(shell.defaults.boolean("refusesPrivacy"));
    EXPECT_FALSE(cover->isChecked());
    EXPECT_FALSE(ignore->isEnabled());
    QTest::mouseClick(cover, Qt::LeftButton);
    EXPECT_EQ(shell.defaults.string("refusesPrivacy"), "false");
    EXPECT_TRUE(ignore->isEnabled());

    QTest::mouseClick(ignore, Qt::LeftButton);
    EXPECT_TRUE(shell.defaults.boolean("privacyLeavesInput"));
    EXPECT_FALSE(ignore->isChecked());
}

TEST_F(SettingsWindowTest, ASwitchShowsWhatTheModelHoldsAfterItsRefresh) {
    openSettings();
    auto* terminal = toggle("Allow Terminal");
    auto* login = toggle("Open at Login");
    QTest::mouseClick(terminal, Qt::LeftButton);
    EXPECT_EQ(asked, std::vector<std::string>{"terminal on"});
    EXPECT_FALSE(terminal->isChecked()) << "a declined change shows on";
    QTest::mouseClick(login, Qt::LeftButton);
    EXPECT_TRUE(login->isChecked());
    EXPECT_TRUE(shell.opensAtLogin);

    // While the question is open the switch stays where the model holds it, refreshes or not; once it
    // is declined, it is still there.
    shell.model.actions.allowTerminal = [this](bool) {
        Alert::open({"Allow Terminal on paired devices?", "…", {"Allow", "Cancel"}},
                    MirlTheme::Appearance::light, [](std::optional<std::size_t>) {});
    };
    QTest::mouseClick(terminal, Qt::LeftButton);
    auto* alert = QApplication::activeModalWidget();
    ASSERT_TRUE(alert);
    EXPECT_FALSE(terminal->isChecked());
    main.advance(1s);
    EXPECT_FALSE(terminal->isChecked());
    QTest::mouseClick(named<QPushButton>(alert, "Cancel"), Qt::LeftButton);
    QApplication::processEvents();
    main.advance(1s);
    EXPECT_FALSE(terminal->isChecked());

    // Changed elsewhere: shown within a second.
    shell.allowsTerminal = true;
    main.advance(1s);
    EXPECT_TRUE(terminal->isChecked());
}

TEST_F(SettingsWindowTest, OpenAtLoginWritesAndRemovesTheAutostartEntry) {
    test::TempFolder home;
    test::ScopedVariable config("XDG_CONFIG_HOME", home.path().string());
    platform::XdgLoginItem item;
    shell.model.actions.openAtLogin = [&](bool on) { ASSERT_TRUE(item.setEnabled(on)); };
    shell.loginItem = [&] { return item.isEnabled(); };
    openSettings();
    auto* login = toggle("Open at Login");
    ASSERT_FALSE(login->isChecked());

    QTest::mouseClick(login, Qt::LeftButton);
    EXPECT_TRUE(std::filesystem::exists(item.entryPath()));
    EXPECT_TRUE(item.entryPath().string().starts_with(home.path().string()));
    EXPECT_TRUE(login->isChecked());
    QTest::mouseClick(login, Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(item.entryPath()));
    EXPECT_FALSE(login->isChecked());
}

TEST_F(SettingsWindowTest, PermissionRowsAskUntilAllowedAndArrangeOpensTheDisplays) {
    shell.canRecord = false;
    auto* window = openSettings();
    auto* allow = named<QPushButton>(window, "Allow Screen Recording");
    ASSERT_TRUE(allow);
    EXPECT_TRUE(allow->isVisible());
    EXPECT_FALSE(named<QWidget>(window, "Screen Recording allowed")->isVisible());
    EXPECT_TRUE(named<QWidget>(window, "Accessibility allowed")->isVisible());
    QTest::mouseClick(allow, Qt::LeftButton);
    EXPECT_EQ(asked, std::vector<std::string>{"recording"});

    shell.canRecord = true;
    main.advance(1s);
    EXPECT_FALSE(allow->isVisible());
    EXPECT_TRUE(named<QWidget>(window, "Screen Recording allowed")->isVisible());

    QTest::mouseClick(named<QPushButton>(window, "Arrange Displays"), Qt::LeftButton);
    EXPECT_EQ(pages, std::vector<platform::SettingsPage>{platform::SettingsPage::displays});
}

TEST(DesktopSettings, OpensThePageOrSaysWhatToChangeThere) {
    struct Pages final : platform::SettingsPages {
        bool open(platform::SettingsPage page) override {
            opened.push_back(page);
            return page == platform::SettingsPage::displays;
        }
        std::vector<platform::SettingsPage> opened;
    } pages;
    openDesktopSettings(pages, platform::SettingsPage::displays, MirlTheme::Appearance::light);
    EXPECT_FALSE(QApplication::activeModalWidget());
    openDesktopSettings(pages, platform::SettingsPage::lockScreen, MirlTheme::Appearance::light);
    auto* alert = QApplication::activeModalWidget();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->accessibleName().toStdString(),
              settingsPageAdvice(platform::SettingsPage::lockScreen).message);
    EXPECT_EQ(pages.opened.size(), 2u);
    QTest::keyClick(alert, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(QApplication::activeModalWidget());
}

TEST_F(SettingsWindowTest, EachWindowIsKeptUntilClosedAndClosingForgetsOnlyThatOne) {
    auto* first = openSettings();
    EXPECT_EQ(first->windowTitle(), "Mirlbeam Settings");
    settings.showSettings();
    EXPECT_EQ(settings.window(), first);
    settings.showAway();
    auto* away = settings.setup();
    ASSERT_TRUE(away);
    EXPECT_EQ(away->windowTitle(), "Away from Home");
    EXPECT_EQ(away->width(), AwaySetupView::width);
    away->findChild<AwaySetupView*>()->setPart(AwaySetupView::Part::keep);

    away->close();
    EXPECT_FALSE(settings.setup());
    EXPECT_EQ(settings.window(), first);
    first->close();
    EXPECT_FALSE(settings.window());

    settings.showAway();
    EXPECT_EQ(settings.setup()->findChild<AwaySetupView*>()->part(), AwaySetupView::Part::reach);
    QApplication::processEvents();
    openSettings();
    EXPECT_TRUE(settings.window() && settings.window()->isVisible());
}

TEST_F(SettingsWindowTest, EveryControlIsNamedAndTheKeyboardReachesAndWorksIt) {
    shell.canControl = false;
    auto* window = openSettings();
    settings.showAway();
    for (auto* root : {window, settings.setup()}) {
        for (auto* control : root->findChildren<QAbstractButton*>()) {
            if (!control->isVisibleTo(root)) continue;
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
            EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus || !control->isChecked())
                << control->accessibleName().toStdString();
        }
    }

    // Tab goes through every switch and button of the settings window, and Space works each.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    toggle("Open at Login")->setFocus();
    std::vector<QString> reached;
    for (int i = 0; i < 7; ++i) {
        reached.push_back(QApplication::focusWidget()->accessibleName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(reached,
              (std::vector<QString>{"Open at Login", "Allow Terminal", "Let devices cover this Mac's screen",
                                    "Ignore this Mac's mouse and keyboard meanwhile", "Arrange Displays",
                                    "Allow Accessibility", "Open at Login"}));
    QTest::keyClick(toggle("Open at Login"), Qt::Key_Space);
    EXPECT_TRUE(shell.opensAtLogin);

    // The picker: the arrow keys choose the other page.
    auto* view = settings.setup()->findChild<AwaySetupView*>();
    QTest::keyClick(view->picker()->segment(0), Qt::Key_Right);
    EXPECT_EQ(view->part(), AwaySetupView::Part::keep);
}

}  // namespace
}  // namespace mirl
