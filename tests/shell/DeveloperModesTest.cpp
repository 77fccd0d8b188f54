// The developer's modes: which one the command line picks, and what each prints.

#include <gtest/gtest.h>

#include <sstream>

#include "MirlbeamHost/apps/AccessibilityDumps.h"
#include "MirlbeamHost/input/Caret.h"
#include "MirlbeamHost/shell/DeveloperModes.h"
#include "tests/fakes/FakeAccessibility.h"
#include "tests/fakes/FakeInput.h"
#include "tests/fakes/FakeWindowServer.h"
#include "tests/fakes/ManualQueue.h"

namespace mirl::test {
namespace {

using platform::AccessibleElement;
using platform::AccessibleRole;

// Runs the developer's modes from lists of arguments over a fake desktop and compares the status,
// the printed lines and the pauses. The fixture's run() puts a program name in front and empties
// the output first, so each call is read by itself; an empty status means that no mode ran.
// Sleeping moves the manual clock instead of waiting, which makes the printed times exact. The
// desktop counts how often its windows and services are asked for, so a test can show how little a
// skipped mode touches.
constexpr std::int32_t pid = 10;
const std::string notes = "org.example.notes";
/// An app whose sidebar is a list whose edge is dragged, which no app of the desktops has.
const std::string messages = "org.example.messages";
// Built from messages, which has to stay above it. The second entry is the program's own for nemo;
// without it at() would throw while the constants are set up, before any test runs.
const SidebarCommand::Table sidebarApps{{messages, SidebarCommand::Divider{"ConversationList"}},
                                        {"nemo", SidebarCommand::table().at("nemo")}};

class DeveloperModes : public ::testing::Test {
  protected:
    void SetUp() override {
        server.apps = {{.appID = "org.example.other", .pid = 20}, {.appID = notes, .pid = pid}};
        server.add({.id = 7, .pid = pid, .frame = {100, 0, 1000, 800}});
        accessibility.apps[pid].menuBar = accessibility.add(pid, {.role = AccessibleRole::menuBar});
    }
    // The deep flag lives outside the fixture, so a test that runs with --deep would otherwise
    // pass it on to the next one.
    void TearDown() override { setDeepDump(false); }

    std::optional<int> run(std::vector<std::string> args) {
        args.insert(args.begin(), "mirlbeam");
        out.str("");
        return runDeveloperMode(args, desktop, out);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    }
    // Adding the element is not enough: a layout dump goes through the app's list of windows, so
    // the handle is entered there as well.
    AccessibleElement window(Rect frame) {
        auto handle =
            accessibility.add(pid, {.role = AccessibleRole::window, .roleName = "frame", .frame = frame});
        accessibility.apps[pid].windows.push_back(handle);
        return handle;
    }

    FakeAccessibility accessibility;
    FakeWindowServer server;
    test::FakeInputPoster poster;
    ManualClock clock;
    std::vector<Duration> sleeps;
    // Built from the members above it, so it must stay below them.
    DeveloperServices services{accessibility,
                               server,
                               poster,
                               [this](Duration d) {
                                   // Records the pause and moves the clock by the same amount, so
                                   // a time measured across pauses is exactly their sum.
                                   sleeps.push_back(d);
                                   clock.set(clock.now() + d);
                               },
                               clock,
                               sidebarApps};
    /// How often the modes asked for the windows and for everything.
    int windowsAsked = 0;
    int servicesAsked = 0;
    DeveloperDesktop desktop{[this] {
                                 ++windowsAsked;
                                 return &server;
                             },
                             [this] {
                                 ++servicesAsked;
                                 return &services;
                             }};
    std::ostringstream out;
};

TEST_F(DeveloperModes, TheFirstModeInOrderWithAValueAndARunningAppRuns) {
    struct Case {
        std::vector<std::string> args;
        std::optional<int> status;
        std::string output;
    };
    // The modes have an order of their own: --dump-menus runs ahead of --try-sidebar though it
    // stands later, and it is the one mode that runs even for an app that isn't there. The others
    // are passed over then, so the next in order gets its turn. In the last case the first
    // --dump-layout counts and takes --deep for its app, so the second one with a running app is
    // not used.
    for (const auto& [args, status, output] : {
             Case{{}, std::nullopt, ""},
             Case{{"--dump-menus"}, std::nullopt, ""},
             // The value is taken as it is, even when it looks like an option.
             Case{{"--dump-menus", "--watch-caret", notes}, 0, "--watch-caret isn't running\n"},
             Case{{"--try-sidebar", notes, "--dump-menus", "org.example.gone"},
                  0,
                  "org.example.gone isn't running\n"},
             Case{{"--watch-caret", "org.example.gone", "--try-sidebar"}, std::nullopt, ""},
             Case{{"--watch-caret", "org.example.gone", "--dump-layout", notes}, 0, ""},
             Case{{"--dump-layout", "--deep", "--dump-layout", notes}, std::nullopt, ""},
         }) {
        EXPECT_EQ(run(args), status) << ::testing::PrintToString(args);
        EXPECT_EQ(out.str(), output) << ::testing::PrintToString(args);
    }
    // Neither the caret's probes nor the sidebar's passes, which both pause, were started by any
    // of these lines.
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(DeveloperModes, ASkippedModeOpensNothing) {
    // Without a value nothing is looked at; with an app that does not run, only the windows.
    struct Case {
        std::vector<std::string> args;
        int windowsAsked;
    };
    for (const auto& [args, windows] : {
             // In the second case --watch-caret takes --dump-layout for its app and --dump-layout
             // takes --try-sidebar, and each looks once for an app of that name. The last flag has
             // no value and looks for none, which makes two.
             Case{{"--dump-menus"}, 0},
             Case{{"--watch-caret", "--dump-layout", "--try-sidebar"}, 2},
             Case{{"--try-sidebar", "org.example.gone"}, 1},
         }) {
        windowsAsked = servicesAsked = 0;
        EXPECT_EQ(run(args), std::nullopt) << ::testing::PrintToString(args);
        EXPECT_EQ(windowsAsked, windows) << ::testing::PrintToString(args);
        EXPECT_EQ(servicesAsked, 0) << ::testing::PrintToString(args);
    }

    // A mode that runs on a desktop that can't be reached ends the process all the same.
    desktop.services = [] { return static_cast<DeveloperServices*>(nullptr); };
    EXPECT_EQ(run({"--dump-menus", notes}), unreachableDesktopStatus);
}

TEST_F(DeveloperModes, WatchCaretPrintsFourteenProbesHalfASecondApart) {
    auto field = accessibility.add(pid, {.role = AccessibleRole::textField, .frame = Rect{10, 10, 200, 20}});
    accessibility.element(field).caret = Rect{50, 12, 1, 16};
    accessibility.apps[pid].focused = field;
    EXPECT_EQ(run({"--watch-caret", notes}), 0);
    // The expected line comes from describe() itself, so this fixes the number of probes and their
    // pace but not the wording. There is one pause for each probe, 7 s in all.
    EXPECT_EQ(lines(), std::vector<std::string>(14, describe(Caret::probe(accessibility, pid))));
    EXPECT_EQ(sleeps, std::vector<Duration>(14, 500ms));
}

TEST_F(DeveloperModes, DumpLayoutDumpsEveryWindowDeepWhereverTheFlagStands) {
    auto first = window({0, 0, 300, 200});
    // Read from the inside out: the last argument is the parent, so the button sits in a filler,
    // in a filler, in the window. Each level adds one space to its printed line.
    accessibility.add(pid, {.role = AccessibleRole::button, .roleName = "push button", .name = "Go"},
                      accessibility.add(pid, {.roleName = "filler"},
                                        accessibility.add(pid, {.roleName = "filler"}, first)));
    window({400, 0, 100, 100});
    EXPECT_EQ(run({"--dump-layout", notes}), 0);
    EXPECT_FALSE(deepDump());
    EXPECT_EQ(lines(), (std::vector<std::string>{"frame 0,0 300x200", " filler -", "  filler -",
                                                 "   push button - Title=\"Go\"", "frame 400,0 100x100"}));
    // Only the setting is checked here, to show that the flag is found ahead of the mode too.
    EXPECT_EQ(run({"--deep", "--dump-layout", notes}), 0);
    EXPECT_TRUE(deepDump());

    // A running app without windows is still a run: it prints nothing and gives 0, not an empty
    // status.
    accessibility.apps[pid].windows.clear();
    EXPECT_EQ(run({"--dump-layout", notes}), 0);
    EXPECT_EQ(out.str(), "");
}

TEST_F(DeveloperModes, TrySidebarTimesEachPassAndMeasuresTheList) {
    server.apps = {{.appID = messages, .pid = pid}};
    auto list = accessibility.add(pid, {.identifier = "ConversationList", .frame = Rect{100, 0, 300, 800}},
                                  window({100, 0, 1000, 800}));
    // A smaller window at the same place. The printed 1000.0 shows that the list is measured
    // against the window that holds it, and not against this one.
    window({100, 0, 200, 100});
    poster.onPointer = [&](std::string_view what, Point at) {
        // The list begins at x 100, so its new width is the release point less 100: a release at
        // 140 makes it 40 wide, one at 400 makes it 300. Nothing changes before the release, so a
        // drag left unfinished would show the old width.
        if (what == "release left") accessibility.element(list).info.frame->width = at.x - 100;
    };
    // Each drag takes 490 ms: its steps of 12 ms, the pause before the press and the settling.
    EXPECT_EQ(run({"--try-sidebar", messages}), 0);
    // The first pass narrows the list to 40 and the second brings back the 300 it began with.
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"available true 0 ms", "true 490 ms", "list width 40.0 in 1000.0",
                                        "true 490 ms", "list width 300.0 in 1000.0"}));
    // The window is brought forward once for the whole run, not once for each pass.
    EXPECT_EQ(server.activated, std::vector<platform::WindowID>{7});

    // With --once the second pass is left out, so the list stays narrow. The run before had
    // restored its width, so the first pass starts from 300 again.
    EXPECT_EQ(run({"--once", "--try-sidebar", messages}), 0);
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"available true 0 ms", "true 490 ms", "list width 40.0 in 1000.0"}));
}

TEST_F(DeveloperModes, TrySidebarDumpsTheSidebarMenusWhenThereIsNoList) {
    server.apps = {{.appID = "nemo", .pid = pid}};
    // Adds a menu item and returns the menu inside it, so calls can be nested to build a path:
    // here View, then Sidebar, under the app's menu bar.
    auto menuOf = [&](const std::string& title, const AccessibleElement& parent) {
        auto item = accessibility.add(
            pid, {.role = AccessibleRole::menuItem, .name = title, .isEnabled = true}, parent);
        return accessibility.add(pid, {.role = AccessibleRole::menu}, item);
    };
    auto sidebar = menuOf("Sidebar", menuOf("View", *accessibility.apps[pid].menuBar));
    auto show = accessibility.add(
        pid, {.role = AccessibleRole::menuItem, .name = "Show Sidebar", .isEnabled = true, .isChecked = true},
        sidebar);
    // Accepts the press but leaves the check mark alone, which is why both passes print it as set.
    accessibility.element(show).onPress = [] { return true; };
    EXPECT_EQ(run({"--try-sidebar", "nemo"}), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"available true 0 ms", "true 0 ms", "  Sidebar",
                                                 "    Show Sidebar   [✓]", "true 0 ms", "  Sidebar",
                                                 "    Show Sidebar   [✓]"}));
    EXPECT_EQ(accessibility.element(show).presses, 2);
    // Each pass pauses for 400 ms and then 500 ms, yet prints 0 ms: these pauses lie outside the
    // time it measures, unlike those of a drag.
    EXPECT_EQ(sleeps, (std::vector<Duration>{400ms, 500ms, 400ms, 500ms}));
}

}  // namespace
}  // namespace mirl::test
