// The window chooser, off screen, over the session and its fakes: its heading, its two sections, and
// opening rows by mouse, keyboard and their accessible action.

#include <QAccessible>
#include <QKeyEvent>

#include "MirlbeamHost/viewer/ChooserRows.h"
#include "MirlbeamHost/viewer/WindowChooser.h"
#include "tests/viewer/PageFixture.h"
#include "tests/viewer/Png.h"

namespace mirl::test {
namespace {

class ChooserTest : public PageTest {
  protected:
    /// The rows as "name | detail", section titles in brackets.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        QListWidget* list = chooser->list();
        for (int i = 0; i < list->count(); ++i) {
            const QListWidgetItem* item = list->item(i);
            auto kind = static_cast<ChooserRow>(item->data(ChooserRows::kindRole).toInt());
            std::string name = item->text().toStdString();
            std::string detail = item->data(ChooserRows::detailRole).toString().toStdString();
            out.push_back(kind == ChooserRow::section ? "[" + name + "]"
                                                      : (detail.empty() ? name : name + " | " + detail));
        }
        return out;
    }
    void press(Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(chooser->list(), &down);
        settle();
    }
    void make() {
        chooser = std::make_unique<WindowChooser>(*session);
        chooser->resize(600, 400);
        chooser->show();
        settle();
    }
    void TearDown() override {
        chooser.reset();
        PageTest::TearDown();
    }

    std::unique_ptr<WindowChooser> chooser;
};

TEST_F(ChooserTest, ListsEveryWindowAndAppAndAsksForAFreshListWhenShown) {
    connectWith({window(1, "Notes", "Shopping\nlist"), window(2, "Mail", "<b>Inbox</b>")},
                {{"org.Music", "Music"}});
    session->open(window(2, "Mail", "<b>Inbox</b>"));  // A tab shows it; the chooser lists it still.
    hostSays(msg::Icon{"org.Notes", tinyPng()});
    clearSent();
    make();
    EXPECT_TRUE(sentAny(msg::RequestWindowList::tag));
    EXPECT_EQ(chooser->heading()->text(), "Choose a window on Studio");
    EXPECT_EQ(chooser->heading()->textFormat(), Qt::PlainText);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[Windows]", "Notes | Shopping list", "Mail | <b>Inbox</b>",
                                                "[Open Apps Without Windows]", "Music"}));
    QListWidget* list = chooser->list();
    EXPECT_EQ(list->item(1)->data(Qt::AccessibleTextRole).toString(), "Notes, Shopping list");
    EXPECT_FALSE(list->item(1)->data(Qt::DecorationRole).value<QPixmap>().isNull());
    EXPECT_TRUE(list->item(2)->data(Qt::DecorationRole).value<QPixmap>().isNull());

    // A fresh list replaces the rows; without windows the section stays, empty, and apps go.
    hostSays(msg::AppList{{}});
    hostSays(msg::WindowList{{}});
    EXPECT_EQ(rows(), (std::vector<std::string>{"[Windows]"}));
}

TEST_F(ChooserTest, ARowOpensItsWindowOrAppByClickOrByTheKeyboard) {
    connectWith({window(1, "Notes", "A"), window(2, "Mail", "B")}, {{"org.Music", "Music"}});
    make();
    QListWidget* list = chooser->list();
    clearSent();
    emit list->itemClicked(list->item(2));
    settle();
    ASSERT_EQ(model().tabs.size(), 1U);
    EXPECT_EQ(model().tabs[0].windowID, 2U);
    EXPECT_EQ(model().phase, (Phase{Phase::Streaming{}}));

    // Down from the last window passes over the section title to the app.
    list->setFocus();
    list->setCurrentRow(2);
    press(Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 4);
    clearSent();
    press(Qt::Key_Return);
    EXPECT_EQ(model().tabs.back().title, "Music");
    EXPECT_EQ(sentOf<msg::OpenApp>(), (std::vector<msg::OpenApp>{{"org.Music"}}));

    // Choosing a window that has its tab selects that tab instead of adding one.
    list->setCurrentRow(2);
    press(Qt::Key_Space);
    EXPECT_EQ(model().tabs.size(), 2U);
    EXPECT_EQ(model().activeTabID, model().tabs[0].id);
}

TEST_F(ChooserTest, EveryRowOpensByItsAccessibleActionAndSectionsHaveNone) {
    connectWith({window(1, "Notes", "A"), window(2, "Mail", "B")}, {{"org.Music", "Music"}});
    make();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(chooser->list());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 5);
    QAccessibleInterface* section = list->child(3);
    EXPECT_EQ(section->role(), QAccessible::Heading);
    EXPECT_EQ(section->text(QAccessible::Name), "Open Apps Without Windows");
    EXPECT_TRUE(section->actionInterface()->actionNames().isEmpty());

    QAccessibleInterface* mail = list->child(2);
    EXPECT_EQ(mail->role(), QAccessible::ListItem);
    EXPECT_EQ(mail->text(QAccessible::Name), "Mail, B");
    EXPECT_EQ(mail->rect().size(), chooser->list()->visualItemRect(chooser->list()->item(2)).size());
    EXPECT_EQ(list->indexOfChild(mail), 2);
    ASSERT_EQ(mail->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    mail->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    ASSERT_EQ(model().tabs.size(), 1U);
    EXPECT_EQ(model().tabs[0].windowID, 2U);

    // A fresh list: the rows read as they are now, and the app opens the same way.
    hostSays(msg::WindowList{{window(2, "Mail", "B")}});
    ASSERT_EQ(list->childCount(), 4);
    QAccessibleInterface* music = list->child(3);
    EXPECT_EQ(music->text(QAccessible::Name), "Music");
    music->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(model().tabs.back().title, "Music");
}

}  // namespace
}  // namespace mirl::test
