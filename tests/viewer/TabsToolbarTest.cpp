// The toolbar of a connected host, off screen, over the session and its fakes: which tab buttons,
// menu items and buttons exist for which session, and what using them does to the session and sends.

#include <QAccessible>
#include <QAction>
#include <QEnterEvent>
#include <QMenu>
#include <QPointer>

#include "MirlbeamHost/viewer/TabsToolbar.h"
#include "MirlbeamHost/viewer/WindowChooser.h"
#include "tests/viewer/PageFixture.h"
#include "tests/viewer/Png.h"

namespace mirl::test {
namespace {

// Brings up a toolbar over the session of the page fixture. The toolbar is built only when a test
// calls make(), so a test can first put the session into the state the toolbar should find. Until
// then the helpers that read it must not be called.
class ToolbarTest : public PageTest {
  protected:
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const TabButton* b : toolbar->strip()->buttons()) out.push_back(b->name().toStdString());
        return out;
    }
    /// The tabs that show their close mark.
    std::vector<std::string> closable() const {
        std::vector<std::string> out;
        for (const TabButton* b : toolbar->strip()->buttons())
            if (b->showsClose()) out.push_back(b->name().toStdString());
        return out;
    }
    TabButton* button(std::size_t i) const { return toolbar->strip()->buttons().at(i); }
    // Hands the event straight to the widget instead of moving a pointer. sendEvent returns after
    // the widget has handled it, so a test can check the result without settling first.
    static void hover(QWidget* widget, bool over) {
        if (over) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(widget, &leave);
        }
    }
    /// The menu's items as it shows them, its section titles in brackets.
    std::vector<std::string> menuItems() {
        QMenu* menu = toolbar->addTabMenu()->itemsMenu();
        std::vector<std::string> out;
        // Section titles are separator actions that carry a text, so they come in the same list as
        // the items and are told apart by isSeparator().
        for (const QAction* a : menu->actions())
            out.push_back(a->isSeparator() ? "[" + a->text().toStdString() + "]" : a->text().toStdString());
        return out;
    }
    // Matches the text exactly as the action holds it, with a doubled ampersand where the title
    // has one. An unknown item triggers nothing and reports nothing, so the caller has to check
    // the effect.
    void trigger(const std::string& item) {
        for (QAction* a : toolbar->addTabMenu()->itemsMenu()->actions())
            if (a->text().toStdString() == item) a->trigger();
        settle();
    }
    void make() {
        toolbar = std::make_unique<TabsToolbar>(*session);
        toolbar->resize(900, 44);
        toolbar->show();
        settle();
    }
    void TearDown() override {
        // The toolbar was built on a reference to the session, so it goes before the base fixture
        // takes its own parts down.
        toolbar.reset();
        PageTest::TearDown();
    }

    std::unique_ptr<TabsToolbar> toolbar;
};

TEST_F(ToolbarTest, TheStripShowsEveryTabButTerminalsWithTheCloseMarkOnTheActiveOrHoveredOne) {
    // Three saved tabs with the terminal active. The session restores all three, but the strip
    // gets buttons for Notes and Mail only.
    defaults.setString("tabs.h1", R"([{"appName":"Terminal","title":"zsh","terminalID":5,"isActive":true},
        {"appName":"Notes","bundleID":"org.Notes","title":"Shopping","windowID":1,"isActive":false},
        {"appName":"Mail","bundleID":"org.Mail","title":"Inbox","windowID":2,"isActive":false}])");
    start();
    connectTo("h1");
    hostSays(msg::TerminalList{{true, {{5, "zsh"}}}});
    hostSays(msg::WindowList{{window(1, "Notes", "Shopping"), window(2, "Mail", "Inbox")}});
    hostSays(msg::Icon{"org.Mail", tinyPng()});
    make();
    ASSERT_EQ(model().tabs.size(), 3U);
    ASSERT_TRUE(session->activeTab() && session->activeTab()->isTerminal());
    EXPECT_EQ(names(), (std::vector<std::string>{"Notes", "Mail"}));
    EXPECT_EQ(button(0)->toolTip(), "Shopping");
    EXPECT_TRUE(closable().empty());  // The active tab is the terminal, which has no button.

    hover(button(1), true);
    EXPECT_EQ(closable(), (std::vector<std::string>{"Mail"}));
    button(0)->click();
    settle();
    // The terminal holds index 0 among the session's tabs and has no button, so button 0 (Notes)
    // belongs to tab 1.
    EXPECT_EQ(model().activeTabID, model().tabs[1].id);
    EXPECT_TRUE(button(0)->isChecked());
    // Notes shows its mark because it is now active, Mail because the pointer is still over it.
    // Once the pointer leaves, only the active one keeps it.
    EXPECT_EQ(closable(), (std::vector<std::string>{"Notes", "Mail"}));
    hover(button(1), false);
    EXPECT_EQ(closable(), (std::vector<std::string>{"Notes"}));

    // The close mark closes its tab, and the button goes with it.
    clearSent();
    // A QPointer turns null when its object is destroyed, so the last check shows that the button
    // was deleted and not merely taken out of the strip.
    QPointer<TabButton> closed = button(0);
    closed->closeButton()->click();
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Mail"}));
    // The window released is number 1, the one the saved Notes tab was restored with.
    EXPECT_EQ(sentOf<msg::ReleaseWindow>(), (std::vector<msg::ReleaseWindow>{{1}}));
    EXPECT_TRUE(closed.isNull());
}

TEST_F(ToolbarTest, ATabAddedToAShownStripGetsRoomForItsWholeName) {
    connectWith({window(1, "Notes", "A"), window(2, "Notes", "B")});
    make();
    session->open(window(1, "Notes", "A"));
    // With a picture on screen, the tab keeps it when the next one opens, which changes the tabs
    // twice in one go.
    hostSays(msg::VideoConfig{{64, 48, fakeSps, fakePps}});
    hostSays(msg::VideoFrame{{0, true, fakeFrame(1)}});
    settle();
    session->open(window(2, "Notes", "B"));
    // The new button shows, then the row lays itself out, then the toolbar.
    for (int round = 0; round < 3; ++round) settle();
    // Without a snapshot on the first tab, the double change of the tabs described above did not
    // take place and the checks below would prove little.
    ASSERT_TRUE(model().tabs.front().snapshot);
    ASSERT_EQ(names(), (std::vector<std::string>{"Notes", "Notes"}));
    for (std::size_t i = 0; i < 2; ++i) {
        // The visible region equals the whole rectangle only when no parent clips the button and
        // no sibling covers it. The width check then catches a button that is visible but narrower
        // than its text needs.
        EXPECT_EQ(button(i)->visibleRegion(), QRegion(button(i)->rect())) << "tab " << i << " is hidden";
        EXPECT_GE(button(i)->width(), button(i)->sizeHint().width()) << "tab " << i << " is squeezed";
    }
}

TEST_F(ToolbarTest, TheMenuOffersWhatNoTabShowsAndFollowsTheHostWhileOpen) {
    // Three windows and two apps without windows. Tabs for window 3 and for Books leave windows 1
    // and 2 and Music for the menu to offer.
    connectWith({window(1, "Notes", "A"), window(2, "Mail", "R&D"), window(3, "Notes", "B")},
                {{"org.Music", "Music"}, {"org.Books", "Books"}});
    session->open(window(3, "Notes", "B"));
    session->open(AppInfo{"org.Books", "Books"});
    make();
    // Opening the tabs may have sent messages of its own. Clearing them here means the single
    // request checked below comes from showing the menu.
    clearSent();
    QMenu* menu = toolbar->addTabMenu()->itemsMenu();
    menu->popup({0, 0});
    settle();
    EXPECT_EQ(sentTags(), (std::vector<std::uint8_t>{msg::RequestWindowList::tag}));
    // Qt reads a single ampersand in an action's text as the mark of a shortcut letter, so the
    // title "R&D" has to be stored as "R&&D" to be shown right.
    EXPECT_EQ(menuItems(), (std::vector<std::string>{"[Windows]", "Notes: A", "Mail: R&&D",
                                                     "[Open Apps Without Windows]", "Music"}));

    // The answer to the request comes while the menu is open: the window tabs keep their windows.
    hostSays(msg::WindowList{{window(3, "Notes", "B")}});
    EXPECT_EQ(menuItems(), (std::vector<std::string>{"[Open Apps Without Windows]", "Music"}));
    // Books is the only app left and has a tab too, so the second section goes as well and the
    // menu is empty.
    hostSays(msg::AppList{{{"org.Books", "Books"}}});
    EXPECT_TRUE(menuItems().empty());

    // Music has to be on offer again before it can be triggered, since the previous list took it
    // away.
    hostSays(msg::AppList{{{"org.Music", "Music"}}});
    clearSent();
    trigger("Music");
    EXPECT_EQ(model().tabs.back().title, "Music");
    EXPECT_EQ(sentOf<msg::OpenApp>(), (std::vector<msg::OpenApp>{{"org.Music"}}));
    menu->hide();
}

TEST_F(ToolbarTest, AssistiveToolsFindAndPressTheMenusItemsUnderItsButtonWhileItIsClosed) {
    connectWith({window(1, "Notes", "A")}, {{"org.Music", "Music"}});
    make();
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(toolbar->addTabMenu());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(button->text(QAccessible::Name), "Add a tab");
    ASSERT_EQ(button->childCount(), 1);
    QAccessibleInterface* menu = button->child(0);
    // Looks the item up afresh on each call, because the host's answers and new tabs change the
    // menu's items. Null means that no item has this name.
    auto item = [&](const QString& name) -> QAccessibleInterface* {
        for (int i = 0; i < menu->childCount(); ++i)
            if (menu->child(i)->text(QAccessible::Name) == name) return menu->child(i);
        return nullptr;
    };
    // The host's answer comes while the menu is closed; the items follow it all the same.
    hostSays(msg::WindowList{{window(1, "Notes", "A"), window(2, "Mail", "B")}});
    QAccessibleInterface* mail = item("Mail: B");
    ASSERT_TRUE(mail);
    ASSERT_EQ(mail->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
    // Presses the item through the accessibility interface alone. The menu is never popped up, and
    // the last check makes sure that the press did not open it either.
    mail->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    ASSERT_EQ(model().tabs.size(), 1U);
    EXPECT_EQ(model().tabs[0].windowID, 2U);
    EXPECT_FALSE(item("Mail: B")) << "a window with a tab stays on offer";
    EXPECT_FALSE(toolbar->addTabMenu()->itemsMenu()->isVisible());
}

TEST_F(ToolbarTest, ANarrowMenuStillShowsItsSectionTitlesWhole) {
    // The style draws a section's title inset from the item's edges by this much.
    constexpr int titleInset = 5;
    // The one item, "Tint", is much shorter than the section title above it, so a menu sized by
    // its items alone would cut the title off.
    connectWith({}, {{"org.Tint", "Tint"}});
    make();
    QMenu* menu = toolbar->addTabMenu()->itemsMenu();
    menu->popup({0, 0});
    settle();
    ASSERT_EQ(menuItems(), (std::vector<std::string>{"[Open Apps Without Windows]", "Tint"}));
    QAction* section = menu->actions().front();
    int title = menu->fontMetrics().horizontalAdvance(section->text());
    // The inset applies on both sides, so the section needs the width of its title plus 2 * 5 = 10
    // pixels.
    EXPECT_GE(menu->actionGeometry(section).width(), title + 2 * titleInset);
    menu->hide();
}

TEST_F(ToolbarTest, DisconnectSavesTheTabsForgetsTheResumeAndNamesTheHost) {
    connectWith({window(1, "Notes", "A")});
    session->open(window(1, "Notes", "A"));
    make();
    // Overwrites the saved tabs with an empty list, so that the last check can pass only if
    // disconnecting writes them again.
    defaults.setString("tabs.h1", "[]");
    EXPECT_EQ(toolbar->disconnectButton()->toolTip(), "Disconnect from Studio");
    EXPECT_EQ(toolbar->disconnectButton()->accessibleName(), "Disconnect");
    // The entry must exist before the click, or its absence afterwards would prove nothing.
    ASSERT_TRUE(defaults.string("resume"));
    toolbar->disconnectButton()->click();
    settle();
    EXPECT_FALSE(session->hasConnection());
    EXPECT_FALSE(model().phase.isConnected());
    EXPECT_FALSE(defaults.string("resume"));
    EXPECT_NE(defaults.string("tabs.h1"), "[]");
}

TEST_F(ToolbarTest, TheSidebarButtonAndThePrivacySwitchFollowTheSession) {
    connectWith({window(1, "Notes", "A")});
    session->open(window(1, "Notes", "A"));
    make();
    // isHidden() tells whether the widget itself was hidden, whatever the state of its parents, so
    // it fits a check on one button of the toolbar.
    EXPECT_TRUE(toolbar->sidebarButton()->isHidden());
    hostSays(msg::SidebarAvailable{true});
    ASSERT_FALSE(toolbar->sidebarButton()->isHidden());
    clearSent();
    toolbar->sidebarButton()->click();
    settle();
    EXPECT_EQ(sentTags(), (std::vector<std::uint8_t>{msg::ToggleSidebar::tag}));

    ASSERT_FALSE(toolbar->privacyGroup()->isHidden());
    EXPECT_EQ(toolbar->privacySwitch()->toolTip(), "Covers Studio's screen until you turn this off");
    EXPECT_EQ(toolbar->privacySwitch()->accessibleName(), "Privacy Mode");
    // The switch follows the first value of the host's state: false leaves it off here, and true
    // turns it on further down.
    hostSays(msg::PrivacyState{{false, true}});
    EXPECT_FALSE(toolbar->privacySwitch()->isChecked());
    toolbar->privacySwitch()->click();
    settle();
    // One click does two things: it stores the choice under the key of this host, and it sends the
    // host the new setting.
    EXPECT_TRUE(defaults.boolean("privacy.h1"));
    EXPECT_EQ(sentOf<msg::SetPrivacy>().back().isOn, true);
    hostSays(msg::PrivacyState{{true, true}});
    EXPECT_TRUE(toolbar->privacySwitch()->isChecked());

    // The button follows the host in both directions, so it must hide again when the sidebar goes
    // away.
    hostSays(msg::SidebarAvailable{false});
    EXPECT_TRUE(toolbar->sidebarButton()->isHidden());
}

TEST_F(ToolbarTest, AHostThatIsNotPairedHasNoPrivacySwitchAndAnEmptyNameLeavesTheTextsBare) {
    start();
    session->selectHost("stranger");
    make();
    EXPECT_TRUE(toolbar->privacyGroup()->isHidden());
    EXPECT_EQ(toolbar->disconnectButton()->toolTip(), "Disconnect from ");
    WindowChooser chooser(*session);
    EXPECT_EQ(chooser.heading()->text(), "Choose a window on ");
    // The same toolbar now sees a paired host selected, and the privacy group has to appear
    // without the toolbar being built again.
    session->selectHost("h1");
    EXPECT_FALSE(toolbar->privacyGroup()->isHidden());
}

TEST_F(ToolbarTest, WithoutAConnectionTheButtonsAndPagesSendNothing) {
    connectWith({window(1, "Notes", "A")});
    make();
    // Makes the sidebar available while still connected, so that its absence is not the reason why
    // nothing is sent later.
    hostSays(msg::SidebarAvailable{true});
    session->disconnect();
    settle();
    // Drops whatever connecting and disconnecting sent, so that the final check covers only the
    // actions below.
    clearSent();
    // Calls the toggle directly, so the check does not depend on whether the button can still be
    // clicked.
    toolbar->toggleSidebar();
    QMenu* menu = toolbar->addTabMenu()->itemsMenu();
    // With a connection, showing this menu sends a window list request, as an earlier test checks.
    // Without one it must stay silent, and so must the chooser.
    menu->popup({0, 0});
    WindowChooser chooser(*session);
    chooser.show();
    settle();
    menu->hide();
    EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace mirl::test
