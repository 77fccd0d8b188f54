// The program's developer modes against a real Qt app on a test desktop: what they print is what the
// app shows, and the sidebar command that they try works the app's real menu.

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "tests/desktop/FormWindow.h"
#include "tests/desktop/TestDesktop.h"

namespace mirl::desktop {
namespace {

/// Qt apps describe themselves only when the session's accessibility was on as they started.
const Environment describing{{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TestDesktop::Outcome runMode(TestDesktop& desktop, const Argv& arguments, Duration timeout = 30s) {
    Argv argv{TestDesktop::program()->string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return desktop.capture(argv, timeout);
}

/// Waits until the app has joined the accessibility bus, which it does a moment after its window
/// shows; gives its layout dump.
std::string describedLayout(TestDesktop& desktop, const std::string& appID) {
    auto until = std::chrono::steady_clock::now() + 10s;
    std::string layout;
    while (layout.empty() && std::chrono::steady_clock::now() < until) {
        layout = runMode(desktop, {"--dump-layout", appID}).output;
        if (layout.empty()) std::this_thread::sleep_for(200ms);
    }
    return layout;
}

TEST(DeveloperModes, DumpTheMenusAndWindowsOfARealApp) {
    TestDesktop desktop;
    FormWindow form(desktop, "org.example.Form", describing);
    // Qt names no identifiers on the bus, so the layout shows roles and frames.
    auto layout = describedLayout(desktop, "org.example.Form");
    EXPECT_EQ(layout.rfind("frame ", 0), 0U) << layout;
    EXPECT_NE(layout.find("\n  list "), std::string::npos) << layout;
    EXPECT_NE(layout.find("\n menu bar "), std::string::npos) << layout;

    auto menus = runMode(desktop, {"--dump-menus", "org.example.Form"});
    ASSERT_TRUE(menus.succeeded()) << menus.output;
    EXPECT_NE(menus.output.find("View\n"), std::string::npos) << menus.output;
    EXPECT_NE(menus.output.find("  Hide Sidebar"), std::string::npos) << menus.output;
    EXPECT_NE(menus.output.find("  Copy   [key C, modifiers 1]"), std::string::npos) << menus.output;
    EXPECT_NE(menus.output.find("  Show Tabs Vertically   ["), std::string::npos) << menus.output;

    auto missing = runMode(desktop, {"--dump-menus", "org.example.Missing"});
    EXPECT_EQ(missing.output, "org.example.Missing isn't running\n");  // And nothing on standard error.
}

TEST(DeveloperModes, WatchTheCaretOfTheFocusedField) {
    TestDesktop desktop;
    FormWindow form(desktop, "org.example.Form", describing);
    describedLayout(desktop, "org.example.Form");
    form.command("focus field");
    auto watched = runMode(desktop, {"--watch-caret", "org.example.Form"});
    ASSERT_TRUE(watched.succeeded()) << watched.output;
    auto lines = linesOf(watched.output);
    ASSERT_EQ(lines.size(), 14U) << watched.output;
    EXPECT_EQ(lines.back().rfind("field caret ", 0), 0U) << lines.back();
}

TEST(DeveloperModes, TryTheSidebarCommandOfAnAppInTheTable) {
    TestDesktop desktop;
    // An app id of the table whose method is a menu item that hides and shows the sidebar.
    FormWindow form(desktop, "com.apple.finder", describing);
    describedLayout(desktop, "com.apple.finder");
    auto tried = runMode(desktop, {"--try-sidebar", "com.apple.finder"});
    ASSERT_TRUE(tried.succeeded()) << tried.output;
    auto lines = linesOf(tried.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("available true ", 0), 0U) << tried.output;
    EXPECT_NE(tried.output.find("\ntrue "), std::string::npos) << tried.output;
    EXPECT_TRUE(form.waitForLine("sidebar hidden"));
    EXPECT_TRUE(form.waitForLine("sidebar shown"));
}

}  // namespace
}  // namespace mirl::desktop
