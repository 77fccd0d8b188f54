// The program's developer modes against a real Qt app on a test desktop: what they print is what the
// app shows, and the sidebar command that they try works the app's real menu.

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tests/desktop/FormWindow.h"
#include "tests/desktop/TestDesktop.h"

namespace mirl::desktop {
namespace {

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

TEST(DeveloperModes, DumpTheMenusAndWindowsOfARealApp) {
    TestDesktop desktop;
    FormWindow form(desktop, "org.example.Form");

    auto menus = runMode(desktop, {"--dump-menus", "org.example.Form"});
    ASSERT_TRUE(menus.succeeded()) << menus.output;
    EXPECT_NE(menus.output.find("View\n"), std::string::npos) << menus.output;
    EXPECT_NE(menus.output.find("  Hide Sidebar"), std::string::npos) << menus.output;
    EXPECT_NE(menus.output.find("  Copy   [key C, modifiers 1]"), std::string::npos) << menus.output;
    EXPECT_NE(menus.output.find("  Show Tabs Vertically   ["), std::string::npos) << menus.output;

    auto missing = runMode(desktop, {"--dump-menus", "org.example.Missing"});
    EXPECT_EQ(missing.output, "org.example.Missing isn't running\n");

    auto layout = runMode(desktop, {"--dump-layout", "org.example.Form"});
    ASSERT_TRUE(layout.succeeded()) << layout.output;
    EXPECT_NE(layout.output.find("#Notes"), std::string::npos) << layout.output;
    EXPECT_NE(layout.output.find("#Sidebar"), std::string::npos) << layout.output;
}

TEST(DeveloperModes, WatchTheCaretOfTheFocusedField) {
    TestDesktop desktop;
    FormWindow form(desktop, "org.example.Form");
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
    FormWindow form(desktop, "com.apple.finder");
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
