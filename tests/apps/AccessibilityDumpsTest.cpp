// The developer's dumps of an app's menus and window trees.

#include <gtest/gtest.h>

#include <sstream>

#include "MirlbeamHost/apps/AccessibilityDumps.h"
#include "tests/fakes/FakeAccessibility.h"
#include "tests/fakes/FakeWindowServer.h"

namespace mirl::test {
namespace {

using platform::AccessibleElement;
using platform::AccessibleInfo;
using platform::AccessibleRole;

constexpr std::int32_t pid = 10;

class AccessibilityDumps : public ::testing::Test {
  protected:
    // Two apps run, so a dump has to find the right process from the app's id; only the second one
    // gets a menu bar.
    void SetUp() override {
        server.apps = {{.appID = "org.example.other", .pid = 20}, {.appID = "org.example.notes", .pid = pid}};
        accessibility.apps[pid].menuBar = accessibility.add(pid, {.role = AccessibleRole::menuBar});
    }
    // The deep flag is set through a free function and outlives the fixture, so it is put back
    // even after a failed test, or later layouts would use the wide limits.
    void TearDown() override { setDeepDump(false); }

    AccessibleElement item(const AccessibleElement& parent, AccessibleInfo info) {
        // Overwrites what the caller put in `info`. Elements added straight through the fake, as
        // `chain` does, keep their own value.
        info.isEnabled = !disabled;
        return accessibility.add(pid, std::move(info), parent);
    }
    /// A titled menu of the menu bar, and the untitled menu that holds its items.
    AccessibleElement menu(const std::string& title) {
        // The title is an item that holds an untitled menu, which holds the items. The untitled
        // level adds no indentation: the expected lines place items two spaces in from the title.
        auto top = item(*accessibility.apps[pid].menuBar, {.role = AccessibleRole::menuItem, .name = title});
        return item(top, {.role = AccessibleRole::menu});
    }
    std::string menus(const std::vector<std::string>& filter = {}) {
        std::ostringstream out;
        dumpMenus(accessibility, server, "org.example.notes", filter, out);
        return out.str();
    }
    /// A chain of elements `levels` deep below `from`; returns the deepest.
    AccessibleElement chain(AccessibleElement from, int levels, AccessibleInfo info) {
        // Each step hangs a new element below the one before, all with the same info. With zero
        // levels the starting element itself comes back.
        for (int level = 0; level < levels; ++level) from = accessibility.add(pid, info, from);
        return from;
    }
    std::string layout(const AccessibleElement& window) {
        std::ostringstream out;
        dumpLayout(accessibility, window, 0, out);
        return out.str();
    }

    FakeAccessibility accessibility;
    FakeWindowServer server;
    bool disabled = false;
};

TEST_F(AccessibilityDumps, MenuLinesShowKeyMarkStateAndIdentifier) {
    auto edit = menu("Edit");
    item(edit,
         {.role = AccessibleRole::menuItem, .name = "Copy", .shortcutKey = "C", .shortcutModifiers = 0});
    item(edit, {.role = AccessibleRole::menuItem,
                .name = "Paste",
                .identifier = "paste",
                .shortcutKey = "V",
                .shortcutModifiers = 1});
    // Applies to items added from here on; Copy and Paste keep the state they were added with.
    disabled = true;
    item(edit, {.role = AccessibleRole::menuItem, .name = "Wrap", .isChecked = true});
    // An identifier that is present but empty prints a bare #, while Copy and Wrap, which have
    // none, print nothing there.
    item(edit, {.role = AccessibleRole::menuItem, .name = "Spare", .identifier = ""});
    EXPECT_EQ(menus(),
              "Edit\n"
              "  Copy   [key C, modifiers 0]\n"
              "  Paste   [key V, modifiers 1]   #paste\n"
              "  Wrap   [\u2713]   (disabled)\n"
              "  Spare   (disabled)   #\n");
}

TEST_F(AccessibilityDumps, FilterPrintsMatchingTitlesButSearchesAllAndStopsBelowFiveLevels) {
    auto view = menu("View");
    auto panels = item(view, {.role = AccessibleRole::menuItem, .name = "Panels"});
    auto panelsMenu = item(panels, {.role = AccessibleRole::menu});
    item(panelsMenu, {.role = AccessibleRole::menuItem, .name = "Show SIDEBAR"});
    item(view, {.role = AccessibleRole::menuItem, .name = "Zoom"});
    // Case is ignored and one matching word is enough. View and Panels do not match, yet the
    // search goes through them, and the hit keeps the four spaces of its own level.
    EXPECT_EQ(menus({"sidebar", "navigator"}), "    Show SIDEBAR\n");

    // Titled levels 0 to 5 print; the children of level 5 are never visited.
    auto deepest = chain(item(view, {.role = AccessibleRole::menuItem, .name = "L1"}), 4,
                         {.role = AccessibleRole::menuItem, .name = "L", .isEnabled = true});
    item(deepest, {.role = AccessibleRole::menuItem, .name = "too deep", .isEnabled = true});
    auto all = menus();
    // Two spaces a level: View is level 0, L1 is 1 and the four links below it are 2 to 5, so the
    // last has ten. The links are marked enabled because a "(disabled)" would come between the
    // title and the line break.
    EXPECT_NE(all.find(std::string(10, ' ') + "L\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("too deep"), std::string::npos) << all;
}

TEST_F(AccessibilityDumps, MenusOfAnAppThatIsNotThereOrHasNoMenuBar) {
    std::ostringstream out;
    dumpMenus(accessibility, server, "org.example.gone", {}, out);
    EXPECT_EQ(out.str(), "org.example.gone isn't running\n");
    // The app still runs, so this must give a different message from the one for an app that is
    // absent.
    accessibility.apps[pid].menuBar.reset();
    EXPECT_EQ(menus(), "no menu bar\n");
}

TEST_F(AccessibilityDumps, LayoutLinesShowRoleFrameIdentifierTextsAndSplitterValues) {
    // Fractions are cut off in the dump, not rounded: 10.7 prints as 10 and 300.9 as 300.
    auto window = accessibility.add(pid, {.roleName = "frame", .frame = Rect{10.7, 20.2, 300.9, 400}});
    accessibility.add(pid,
                      {.role = AccessibleRole::button,
                       .roleName = "push button",
                       .name = "Back",
                       .description = "Go back",
                       .identifier = "back",
                       .help = "Returns"},
                      window);
    auto splitter =
        accessibility.add(pid, {.role = AccessibleRole::splitter, .roleName = "split pane"}, window);
    // The minimum is left unset and prints as a dash. The second splitter below has no value at
    // all, so all three of its numbers do.
    accessibility.element(splitter).value = platform::AccessibleValue{.current = 187.5, .maximum = 400};
    auto bare = accessibility.add(pid, {.role = AccessibleRole::splitter}, window);
    accessibility.element(bare).info.roleName.clear();
    accessibility.add(pid, {.roleName = "gone"}, window);
    // The window's list still leads to the removed child, whose info can no longer be read; it
    // gives the last line, a question mark in place of the role.
    accessibility.remove(accessibility.element(window).children.back());
    EXPECT_EQ(layout(window),
              "frame 10,20 300x400\n"
              " push button - #back Description=\"Go back\" Title=\"Back\" Help=\"Returns\"\n"
              " split pane - value=187.5 min=- max=400 settable=false\n"
              " ? - value=- min=- max=- settable=false\n"
              " ? -\n");
    // Negative numbers are cut towards zero as well, so -3.7 gives -3 and not -4.
    EXPECT_EQ(frameText(Rect{-3.7, 0, 0.5, 12}), "-3,0 0x12");
}

TEST_F(AccessibilityDumps, LayoutLimitsWidenWithTheDeepFlag) {
    auto window = accessibility.add(pid, {.roleName = "frame"});
    // Longer than both depth limits, so the number of panels printed is the limit itself: 7 levels
    // below the window normally, 14 with the flag.
    chain(window, 19, {.roleName = "panel"});
    accessibility.add(pid, {.role = AccessibleRole::button, .roleName = "push button", .name = "Seven"},
                      chain(window, 6, {.roleName = "filler"}));
    // With the two chains the window now has 32 children, more than the normal limit and fewer
    // than the deep one.
    for (int i = 0; i < 30; ++i) accessibility.add(pid, {.roleName = "label"}, window);

    auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    auto normal = layout(window);
    EXPECT_EQ(count(normal, "panel"), 7);
    EXPECT_EQ(count(normal, "label"), 10);  // 12 children shown, the chains first
    // Six fillers put the button on the seventh level, the last that prints normally. There its
    // line ends after the dash, without the title.
    EXPECT_NE(normal.find("       push button -\n"), std::string::npos) << normal;

    setDeepDump(true);
    auto deep = layout(window);
    EXPECT_EQ(count(deep, "panel"), 14);
    EXPECT_EQ(count(deep, "label"), 30);
    // The same button is no longer on the last level, so its title appears.
    EXPECT_NE(deep.find("       push button - Title=\"Seven\"\n"), std::string::npos) << deep;
}

}  // namespace
}  // namespace mirl::test
