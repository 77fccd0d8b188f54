// The sidebar command of each kind of app, over a fake accessibility tree, window server and poster.

#include <gtest/gtest.h>

#include "MirlbeamHost/input/SidebarCommand.h"
#include "tests/fakes/FakeAccessibility.h"
#include "tests/fakes/FakeInput.h"
#include "tests/fakes/FakeWindowServer.h"

namespace mirl::test {
namespace {

using platform::AccessibleElement;
using platform::AccessibleInfo;
using platform::AccessibleRole;

// The menu, item and window helpers always build under this process. Tests that need a second one,
// such as 11, add its elements by hand.
constexpr std::int32_t pid = 10;

/// One app of each kind, as the desktops' apps name their items.
const SidebarCommand::Table apps{
    {"org.example.files", SidebarCommand::Menu{{"Hide Sidebar", "Show Sidebar"}}},
    {"org.example.ide", SidebarCommand::Menu{{"Hide Navigator", "Show Navigator"}}},
    {"org.example.viewer",
     SidebarCommand::Choice{"Hide Sidebar", {"Thumbnails", "Table of Contents", "Highlights and Notes"}}},
    {"org.example.browser", SidebarCommand::OptionalMenu{{"Collapse Vertical Tabs", "Expand Vertical Tabs"},
                                                         "Show Tabs Vertically"}},
    {"org.example.tabs", SidebarCommand::TabColumn{"Collapse pane", "Pin pane"}},
    {"org.example.messages", SidebarCommand::Divider{"ConversationList"}},
    {"org.example.chat", SidebarCommand::Shortcut{2, {KeyModifiers::command, KeyModifiers::shift}}},
};

// A fixture in which one command works over three fakes and a clock that only records. Tests
// change the fakes after the command is built and expect its next call to see the change, so the
// fakes are declared before the command: members are built in that order and destroyed in reverse.
// The fakes don't act on a press by themselves. A test that needs the app to react changes checks,
// frames or children itself, or does so from a hook.
class SidebarCommandTest : public ::testing::Test {
  protected:
    /// The app of `pid` runs with this id and has a menu bar.
    void run(const std::string& appID, std::int32_t which = pid) {
        // Adds to the running apps and replaces nothing, so a test can call it again with another
        // process and keep the first one running.
        server.apps.push_back({.appID = appID, .pid = which});
        accessibility.apps[which].menuBar = accessibility.add(which, {.role = AccessibleRole::menuBar});
    }
    /// A titled menu of the menu bar, and the untitled menu that holds its items.
    AccessibleElement menu(const std::string& title) {
        // The menu bar must exist already, so a test calls run() before this; reading the empty
        // optional would be undefined.
        auto bar = *accessibility.apps[pid].menuBar;
        auto top =
            accessibility.add(pid, {.role = AccessibleRole::menuItem, .name = title, .isEnabled = true}, bar);
        return accessibility.add(pid, {.role = AccessibleRole::menu}, top);
    }
    AccessibleElement item(const AccessibleElement& parent, const std::string& title, bool checked = false,
                           bool enabled = true) {
        auto handle = accessibility.add(
            pid,
            {.role = AccessibleRole::menuItem, .name = title, .isEnabled = enabled, .isChecked = checked},
            parent);
        // Presses succeed unless a test replaces this. They change neither the title nor the check
        // mark, so a test sets those itself to play the app's answer.
        accessibility.element(handle).onPress = [] { return true; };
        return handle;
    }
    // A reference into the fake's own element, so writing through it changes what the command
    // reads next.
    AccessibleInfo& info(const AccessibleElement& element) { return accessibility.element(element).info; }
    int presses(const AccessibleElement& element) { return accessibility.element(element).presses; }
    AccessibleElement window(Rect frame) {
        auto handle = accessibility.add(pid, {.role = AccessibleRole::window, .frame = frame});
        // Listed as one of the app's windows as well as added to the tree, because adding the
        // element without a parent links it to nothing.
        accessibility.apps[pid].windows.push_back(handle);
        return handle;
    }

    FakeAccessibility accessibility;
    FakeWindowServer server;
    test::FakeInputPoster poster;
    /// Whether the app's window has the keyboard focus when the command asks.
    bool focused = true;
    // Reads the flag when it is called, so a test can move the focus away after the command was
    // built.
    SidebarCommand::KeyCheck mayPressKey = [this] { return focused; };
    std::vector<Duration> sleeps;
    /// Runs on each sleep, after it is counted.
    std::function<void()> onSleep;
    SidebarCommand command{{accessibility, server, poster,
                            [this](Duration d) {
                                // No time passes. The sleep is counted before the hook runs, so a
                                // hook that tests for a size of 3 acts during the third sleep.
                                sleeps.push_back(d);
                                if (onSleep) onSleep();
                            }},
                           apps};
};

TEST_F(SidebarCommandTest, MenuRetriesTheFirstPresentTitleWhileItIsDisabled) {
    run("org.example.files");
    auto view = menu("View");
    // First in the table's pair of titles and present, but disabled. The enabled second title must
    // not be pressed in its place, as that would ask for the opposite change.
    auto hide = item(view, "Hide Sidebar", false, false);
    auto show = item(view, "Show Sidebar");
    EXPECT_TRUE(command.isSupported(pid));
    EXPECT_FALSE(command.perform(pid, std::nullopt, mayPressKey));
    EXPECT_EQ(presses(show), 0);
    // Ten waits of 80 ms, 0.8 s in all, and then the command gives up.
    EXPECT_EQ(sleeps, std::vector<Duration>(10, 80ms));

    sleeps.clear();
    onSleep = [&] {
        if (sleeps.size() == 3) info(hide).isEnabled = true;
    };
    EXPECT_TRUE(command.perform(pid, std::nullopt, mayPressKey));
    EXPECT_EQ(presses(hide), 1);
    EXPECT_EQ(sleeps.size(), 3U);
    // The item is found and enabled here, but the app refuses the press, and that refusal is the
    // command's result.
    accessibility.element(hide).onPress = [] { return false; };
    EXPECT_FALSE(command.perform(pid, std::nullopt, mayPressKey));
}

TEST_F(SidebarCommandTest, MenuItemsAreFoundInEitherShapeOfMenuAndOneLevelOfSubmenus) {
    run("org.example.ide");
    // Items that hang from the titled menu itself, and the items of a submenu.
    auto bar = *accessibility.apps[pid].menuBar;
    // This menu hangs straight from the bar with its items directly inside. The other title sits
    // deeper: View, its untitled menu, Panels, a submenu, then the item.
    auto direct = accessibility.add(pid, {.role = AccessibleRole::menu, .name = "Navigate"}, bar);
    auto hide = item(direct, "Hide Navigator");
    auto panels = item(menu("View"), "Panels");
    auto show = item(accessibility.add(pid, {.role = AccessibleRole::menu}, panels), "Show Navigator");
    EXPECT_TRUE(command.perform(pid, std::nullopt, mayPressKey));
    EXPECT_EQ(presses(hide), 1);
    // Takes the first title out of the tree, so the search has to go on to the second one in the
    // submenu. The element itself still exists in the fake.
    accessibility.element(direct).children.clear();
    EXPECT_TRUE(command.perform(pid, std::nullopt, mayPressKey));
    EXPECT_EQ(presses(show), 1);
}

TEST_F(SidebarCommandTest, ChoiceRemembersTheModeItHid) {
    run("org.example.viewer");
    auto view = menu("View");
    auto hide = item(view, "Hide Sidebar");
    auto thumbnails = item(view, "Thumbnails");
    auto contents = item(view, "Table of Contents", true);
    auto notes = item(view, "Highlights and Notes");
    // The hide item is unchecked and a mode is checked, so the sidebar counts as shown: the
    // command notes the checked mode and presses hide.
    EXPECT_TRUE(command.perform(pid, std::nullopt, mayPressKey));
    EXPECT_EQ(presses(hide), 1);

    // Plays the app's answer to the press: hide is now checked and no mode is, so only the
    // command's memory can tell which mode to bring back.
    info(hide).isChecked = true;
    info(contents).isChecked = false;
    EXPECT_TRUE(command.perform(pid, std::nullopt, mayPressKey));
    EXPECT_EQ(presses(contents), 1);
    // Thumbnails comes first in the table, so a press there would mean that the order had decided
    // and not the memory.
    EXPECT_EQ(presses(thumbnails), 0);

    // Nothing remembered for another process: the first enabled mode in the table's order.
    run("org.example.viewer", 11);
    auto otherView = accessibility.add(11, {.role = AccessibleRole::menu}, *accessibility.apps[11].menuBar);
    auto otherHide =
        accessibility.add(11, {.name = "Hide Sidebar", .isEnabled = true, .isChecked = true}, otherView);
    // Shares two items made for the first process. With thumbnails disabled and no table of
    // contents in this menu, the third mode is the first that can be pressed.
    accessibility.element(otherView).children.push_back(thumbnails);
    accessibility.element(otherView).children.push_back(notes);
    info(thumbnails).isEnabled = false;
    EXPECT_TRUE(command.perform(11, std::nullopt, mayPressKey));
    EXPECT_EQ(presses(notes), 1);
    EXPECT_EQ(presses(otherHide), 0);
}

TEST_F(SidebarCommandTest, OptionalMenuIsOfferedOnlyWhileItsNeedIsChecked) {
    run("org.example.browser");
    auto view = menu("View");
    auto collapse = item(view, "Collapse Vertical Tabs");
    EXPECT_FALSE(command.isSupported(pid));
    auto vertical = item(view, "Show Tabs Vertically");
    EXPECT_FALSE(command.isSupported(pid));
    info(vertical).isChecked = true;
    EXPECT_TRUE(command.isSupported(pid));
    info(vertical).isChecked = false;
    // Performing does not depend on the check mark: the item is pressed although support has just
    // gone away.
    EXPECT_TRUE(command.perform(pid, std::nullopt, mayPressKey));
    EXPECT_EQ(presses(collapse), 1);
}

TEST_F(SidebarCommandTest, TabColumnPressesHideOrHoversTheCollapsedStripForShow) {
    run("org.example.tabs");
    auto edge = window({0, 0, 1200, 800});
    EXPECT_FALSE(command.isSupported(pid));
    // A tab group inside web content belongs to the page, so it must not make the app look as if
    // it had a tab column.
    auto page = accessibility.add(pid, {.role = AccessibleRole::webArea}, edge);
    accessibility.add(pid, {.role = AccessibleRole::tabGroup, .frame = Rect{0, 0, 50, 700}}, page);
    EXPECT_FALSE(command.isSupported(pid));
    auto strip =
        accessibility.add(pid, {.role = AccessibleRole::tabGroup, .frame = Rect{10, 100, 40, 600}}, edge);
    EXPECT_TRUE(command.isSupported(pid));
    // Support is answered from the process alone, but performing needs to be told the window.
    EXPECT_FALSE(command.perform(pid, std::nullopt, mayPressKey));

    // This button carries its label as a description and the pin button below carries it as a
    // name; the command has to match both.
    auto collapse =
        accessibility.add(pid, {.role = AccessibleRole::button, .description = "Collapse pane"}, strip);
    accessibility.element(collapse).onPress = [] { return true; };
    EXPECT_TRUE(command.perform(pid, edge, mayPressKey));
    EXPECT_EQ(presses(collapse), 1);
    EXPECT_TRUE(poster.log.empty());

    // Collapsed: the pin button shows after the third hover.
    accessibility.element(strip).children.clear();
    onSleep = [&] {
        if (sleeps.size() != 3) return;
        auto pin = accessibility.add(pid, {.role = AccessibleRole::button, .name = "Pin pane"}, strip);
        accessibility.element(pin).onPress = [] { return true; };
    };
    EXPECT_TRUE(command.perform(pid, edge, mayPressKey));
    // The strip's middle is x = 10 + 40 / 2 = 30 and y = 100 + 600 / 2 = 400. The hovers alternate
    // between 30 and 31 so that each one is a real movement, and the last move puts the cursor
    // back.
    EXPECT_EQ(poster.log,
              (std::vector<std::string>{"move 30,400", "move 31,400", "move 30,400", "move 5,5"}));
    EXPECT_EQ(sleeps, std::vector<Duration>(3, 100ms));

    accessibility.element(strip).children.clear();
    onSleep = nullptr;
    poster.log.clear();
    sleeps.clear();
    EXPECT_FALSE(command.perform(pid, edge, mayPressKey));
    // Twelve hovers, each followed by a wait, and one move back: the cursor returns even when the
    // button never shows.
    EXPECT_EQ(poster.log.size(), 13U);
    EXPECT_EQ(poster.log.back(), "move 5,5");
    EXPECT_EQ(sleeps.size(), 12U);
}

TEST_F(SidebarCommandTest, DividerClosesTheListAndReopensItAtTheWidthItHad) {
    run("org.example.messages");
    auto messages = window({100, 0, 1000, 800});
    auto pane = accessibility.add(pid, {.role = AccessibleRole::other}, messages);
    auto list =
        accessibility.add(pid, {.identifier = "ConversationList", .frame = Rect{100, 0, 300, 800}}, pane);
    // The app lets the list's edge go where it is released, but no wider than `widest`.
    std::vector<double> releases;
    double widest = 280;
    poster.onPointer = [&](std::string_view what, Point at) {
        if (what != "release left") return;
        releases.push_back(at.x);
        // A refused width leaves the frame as it was, which is how the command can tell that it
        // has to try another.
        if (at.x - 100 <= widest) info(list).frame->width = at.x - 100;
    };
    EXPECT_EQ(command.listWidth(pid, messages), 300);
    EXPECT_FALSE(command.perform(pid, std::nullopt, mayPressKey));
    EXPECT_TRUE(command.perform(pid, messages, mayPressKey));
    // The window's left edge at 100 plus 40 points. The drag starts at the list's right edge, 100
    // + 300 = 400, and covers the 260 points in twelve moves of 21.667, so the first ends at
    // 378.333 and the release is entry 14.
    EXPECT_EQ(releases, std::vector<double>{140});
    EXPECT_EQ(poster.log.front(), "move 400,400");
    EXPECT_EQ(poster.log.at(1), "press left 400,400");
    EXPECT_EQ(poster.log.at(2), "move 378.333,400");
    EXPECT_EQ(poster.log.at(14), "release left 140,400");
    EXPECT_EQ(poster.log.back(), "move 5,5");
    EXPECT_EQ(sleeps.back(), 250ms);

    releases.clear();
    EXPECT_TRUE(command.perform(pid, messages, mayPressKey));
    // The remembered width of 300 goes first, then 340, 300 and 260, each added to the left edge
    // at 100. The app takes at most 280, so only the last one holds.
    EXPECT_EQ(releases, (std::vector<double>{400, 440, 400, 360}));

    // In a narrow window only the widths below four fifths of it are tried, and none is taken.
    info(messages).frame = Rect{100, 0, 400, 800};
    info(list).frame->width = 40;
    widest = 0;
    releases.clear();
    EXPECT_FALSE(command.perform(pid, messages, mayPressKey));
    // Four fifths of 400 is 320, so 340 is skipped. The remembered width is still the 300 from
    // when the list was closed, not the 260 it reopened at.
    EXPECT_EQ(releases, (std::vector<double>{400, 400, 360, 320}));
}

TEST_F(SidebarCommandTest, ShortcutPostsOneKeyWithCommandAndShift) {
    run("org.example.chat");
    EXPECT_TRUE(command.isSupported(pid));
    EXPECT_TRUE(command.perform(pid, std::nullopt, mayPressKey));
    // Computed from the modifiers, so the test does not depend on their bit values.
    auto bits = KeyModifiers{KeyModifiers::command, KeyModifiers::shift}.raw();
    EXPECT_EQ(poster.log, std::vector<std::string>{"key 2 " + std::to_string(bits)});

    // Keys go to the focus: with it in another app's window, nothing goes out.
    poster.log.clear();
    focused = false;
    EXPECT_FALSE(command.perform(pid, std::nullopt, mayPressKey));
    EXPECT_TRUE(poster.log.empty());
}

TEST_F(SidebarCommandTest, MenusOfAnAppThatStoppedAnsweringAreNotLookedForAgain) {
    run("org.example.files");
    accessibility.silent.push_back(pid);
    EXPECT_FALSE(command.perform(pid, std::nullopt, mayPressKey));
    // A disabled item is worth waiting for, but an app that does not answer fails at once, without
    // a single sleep.
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(SidebarCommandTest, AppsOutsideTheTableOrNotRunningHaveNoCommand) {
    // Process 12 runs without an app ID, 13 has an ID that the table lacks, and 14 does not run at
    // all.
    server.apps.push_back({.pid = 12});
    run("org.example.editor", 13);
    for (std::int32_t which : {12, 13, 14}) {
        EXPECT_FALSE(command.isSupported(which)) << which;
        EXPECT_FALSE(command.perform(which, std::nullopt, mayPressKey)) << which;
    }
    EXPECT_TRUE(sleeps.empty());
}

}  // namespace
}  // namespace mirl::test
