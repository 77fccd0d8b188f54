// The program's developer modes on a test desktop: what they print is what a real Qt app shows, and
// the sidebar command that they try hides and shows the side pane of each real app of its table.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/linux/atspi/AtspiAccessibility.h"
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

/// An app of the sidebar command's table, as a person starts it, and the class of its windows.
struct SidebarApp {
    std::string appID;
    Argv argv;
    std::string windowClass;
    Environment environment{};
};

/// GTK 2 apps join the accessibility bus only with the bridge module, which a Debian session loads.
const Environment gtk2Bridge{{"GTK_MODULES", "gail:atk-bridge"}};

void PrintTo(const SidebarApp& app, std::ostream* out) {
    *out << app.appID;
}

/// A PDF of one blank page, for the document viewer to show with its side pane.
std::string onePagePdf() {
    const std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>"};
    auto count = std::to_string(objects.size() + 1);
    std::string pdf = "%PDF-1.4\n";
    std::string table = "xref\n0 " + count + "\n0000000000 65535 f \n";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        auto offset = std::to_string(pdf.size());
        table += std::string(10 - offset.size(), '0') + offset + " 00000 n \n";
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    auto tableAt = std::to_string(pdf.size());
    return pdf + table + "trailer\n<< /Size " + count + " /Root 1 0 R >>\nstartxref\n" + tableAt +
           "\n%%EOF\n";
}

/// The outermost splitter of the app's first window that has one, breadth first.
std::optional<platform::AccessibleElement> outerSplitter(platform::Accessibility& accessibility, int pid) {
    for (const auto& window : accessibility.windows(pid)) {
        std::vector<platform::AccessibleElement> level{window};
        while (!level.empty()) {
            std::vector<platform::AccessibleElement> next;
            for (const auto& element : level) {
                auto info = accessibility.info(element);
                if (info && info->role == platform::AccessibleRole::splitter) return element;
                auto children = accessibility.children(element);
                next.insert(next.end(), children.begin(), children.end());
            }
            level = std::move(next);
        }
    }
    return std::nullopt;
}

/// The width of the side pane: the part of the outermost splitter that shows at its left beside the
/// rest. Nothing while the splitter shows the rest alone (a hidden pane has no place on the screen).
std::optional<double> sidePaneWidth(platform::Accessibility& accessibility, int pid) {
    auto splitter = outerSplitter(accessibility, pid);
    auto whole = splitter ? accessibility.info(*splitter) : std::nullopt;
    if (!whole || !whole->frame) return std::nullopt;
    for (const auto& child : accessibility.children(*splitter)) {
        auto part = accessibility.info(child);
        if (part && part->frame && part->frame->x == whole->frame->x &&
            part->frame->width < whole->frame->width)
            return part->frame->width;
    }
    return std::nullopt;
}

class SidebarOfARealApp : public ::testing::TestWithParam<SidebarApp> {};

TEST_P(SidebarOfARealApp, TryingItHidesTheSidePaneAndBringsItBack) {
    const auto& app = GetParam();
    TestDesktop desktop;
    std::ofstream(desktop.home() / "document.pdf") << onePagePdf();
    desktop.launch(app.argv, app.environment);
    std::optional<ClientWindow> window;
    auto shows = [&] {
        for (const auto& each : desktop.windows())
            if (each.viewable && each.wmClass == app.windowClass) window = each;
        return window.has_value();
    };
    ASSERT_TRUE(eventually(shows)) << app.appID << " showed no window";

    ::setenv("DBUS_SESSION_BUS_ADDRESS", desktop.environment().at("DBUS_SESSION_BUS_ADDRESS").c_str(), 1);
    platform::AtspiAccessibility accessibility(1);
    std::optional<double> shown;
    // The app joins the accessibility bus a moment after its window shows.
    ASSERT_TRUE(eventually([&] { return (shown = sidePaneWidth(accessibility, window->pid)).has_value(); }))
        << app.appID << " shows no side pane";

    auto tryOnce = [&] {
        auto tried = runMode(desktop, {"--try-sidebar", app.appID, "--once"});
        ASSERT_TRUE(tried.succeeded()) << tried.output;
        auto lines = linesOf(tried.output);
        ASSERT_GE(lines.size(), 2U) << tried.output;
        EXPECT_EQ(lines[0].rfind("available true ", 0), 0U) << tried.output;
        EXPECT_EQ(lines[1].rfind("true ", 0), 0U) << tried.output;
    };
    tryOnce();
    EXPECT_TRUE(eventually([&] {
        return outerSplitter(accessibility, window->pid) && !sidePaneWidth(accessibility, window->pid);
    })) << "the side pane still shows";
    tryOnce();
    EXPECT_TRUE(eventually([&] { return sidePaneWidth(accessibility, window->pid) == shown; }))
        << "the side pane did not come back at " << *shown;
}

INSTANTIATE_TEST_SUITE_P(DeveloperModes, SidebarOfARealApp,
                         ::testing::Values(SidebarApp{"thunar", {"thunar"}, "Thunar"},
                                           SidebarApp{"caja", {"caja", "--no-desktop"}, "Caja"},
                                           SidebarApp{"nemo", {"nemo"}, "Nemo"},
                                           SidebarApp{"pcmanfm", {"pcmanfm"}, "Pcmanfm", gtk2Bridge},
                                           SidebarApp{"atril", {"atril", "document.pdf"}, "Atril"},
                                           SidebarApp{
                                               "org.gnome.Evince", {"evince", "document.pdf"}, "Evince"}),
                         [](const auto& each) { return each.param.windowClass; });

}  // namespace
}  // namespace mirl::desktop
