// Which windows and apps are offered, in which order, and bringing back and opening windows.

#include <gtest/gtest.h>

#include "MirlbeamHost/picture/WindowCatalogue.h"
#include "tests/fakes/FakeAppDirectory.h"
#include "tests/fakes/FakeWindowServer.h"

namespace mirl::test {
namespace {

using platform::RunningApp;

class CatalogueTest : public testing::Test {
  protected:
    FakeWindow& add(platform::WindowID id, std::int32_t pid, std::string app, std::string title,
                    Rect frame = {0, 0, 800, 600}) {
        return windows.add(FakeWindow{
            .id = id, .pid = pid, .appID = "org." + app, .appName = app, .title = title, .frame = frame});
    }
    static RunningApp app(std::int32_t pid, std::string id, std::string name,
                          RunningApp::Policy policy = RunningApp::Policy::regular) {
        return {id, "/usr/share/applications/" + id + ".desktop", pid, policy, name, false};
    }
    std::vector<platform::WindowID> listedIDs() {
        std::vector<platform::WindowID> ids;
        auto shareable = catalogue.shareableWindows();
        for (const auto& w : shareable->windows) ids.push_back(w.id);
        return ids;
    }
    std::vector<std::int32_t> offeredPids() {
        std::vector<std::int32_t> pids;
        auto shareable = catalogue.shareableWindows();
        for (const auto& a : shareable->apps) pids.push_back(a.pid);
        return pids;
    }

    FakeWindowServer windows;
    FakeAppDirectory apps;
    Duration slept{};
    static constexpr std::int32_t ownPid = 4242;
    WindowCatalogue catalogue{
        windows, apps, {"com.quenbarrowfields.mirlbeam", ownPid, "Mirlbeam"}, [this](Duration d) {
            slept += d;
        }};
};

TEST(WindowCatalogue, OffersOnlyTitledLayerZeroWindowsOfOtherAppsFromOneHundredTwentyPoints) {
    platform::WindowRecord ok{
        1, {0, 0, 120, 120}, "Notes", 0, true, false, platform::WindowOwner{"org.a", "A", 5}};
    auto with = [&](auto change) {
        auto r = ok;
        change(r);
        return r;
    };
    WindowCatalogue::OwnProgram own{"com.quenbarrowfields.mirlbeam", 4242, "Mirlbeam"};
    EXPECT_TRUE(WindowCatalogue::isShareable(ok, own));
    EXPECT_TRUE(WindowCatalogue::isShareable(with([](auto& r) { r.frame.x = -5; }), own));
    for (const auto& bad : {
             with([](auto& r) { r.frame.width = 119.9; }),
             with([](auto& r) { r.frame.height = 119.9; }),
             with([](auto& r) { r.layer = 3; }),
             with([](auto& r) { r.owner.reset(); }),
             with([](auto& r) { r.owner->appName.clear(); }),
             with([](auto& r) { r.title.reset(); }),
             with([](auto& r) { r.title = ""; }),
             with([&](auto& r) { r.owner->appID = *own.appID; }),
             with([&](auto& r) { r.owner->pid = own.pid; }),
             with([&](auto& r) { r.owner->windowClass = own.windowClass; }),
         }) {
        EXPECT_FALSE(WindowCatalogue::isShareable(bad, own));
    }
    EXPECT_TRUE(WindowCatalogue::isShareable(with([&](auto& r) { r.owner->appID = *own.appID; }), {}));
}

TEST(WindowCatalogue, DescribesAWindowInWholePoints) {
    platform::WindowRecord r{9, {0, 0, 800.9, 600.5}, std::nullopt, 0, true, false, std::nullopt};
    auto info = WindowCatalogue::windowInfo(r);
    EXPECT_EQ(info.id, 9U);
    EXPECT_EQ(info.appName, "Unknown");
    EXPECT_FALSE(info.bundleID.has_value());
    EXPECT_EQ(info.title, "");
    EXPECT_EQ(info.width, 800);
    EXPECT_EQ(info.height, 600);
}

TEST_F(CatalogueTest, SortsByAppThenTitleByCodePointsKeepingTheServersOrderForTies) {
    add(1, 10, "editor", "b");
    add(2, 10, "editor", "a");
    add(3, 11, "Zed", "x");
    add(4, 12, "Zed", "x");
    add(5, 13, "e\u0301ditor", "c");  // the same app name as "éditor" decomposed
    add(6, 14, "\u00e9ditor", "a");
    EXPECT_EQ(listedIDs(), (std::vector<platform::WindowID>{3, 4, 2, 1, 6, 5}));
}

TEST_F(CatalogueTest, NeverListsTheProgramsOwnWindowsOrAppAsTheWindowServerDescribesThem) {
    // Our windows carry no app id: the X server gives their process, and the class of their WM_CLASS,
    // which also names the app for want of a desktop entry.
    windows.add(FakeWindow{.id = 1,
                           .pid = ownPid,
                           .appID = "Mirlbeam",
                           .appName = "Mirlbeam",
                           .windowClass = "Mirlbeam",
                           .title = "Pair an iPhone or iPad",
                           .frame = {0, 0, 600, 500}});
    // Seen from another pid namespace, only the class tells it.
    windows.add(FakeWindow{.id = 2,
                           .pid = 77,
                           .appID = "Mirlbeam",
                           .appName = "Mirlbeam",
                           .windowClass = "Mirlbeam",
                           .title = "Mirlbeam Settings",
                           .frame = {0, 0, 600, 500}});
    add(3, 30, "editor", "notes");
    windows.apps = {RunningApp{"Mirlbeam", "/home/me/.local/share/applications/Mirlbeam.desktop", ownPid,
                               RunningApp::Policy::regular, "Mirlbeam", false},
                    app(30, "org.editor", "Editor")};
    EXPECT_EQ(listedIDs(), std::vector<platform::WindowID>{3});
    EXPECT_TRUE(offeredPids().empty());
}

TEST_F(CatalogueTest, ListsMinimisedWindowsButNotOtherWindowsOffScreen) {
    add(1, 10, "editor", "Open").onScreen = false;
    windows.window(1).minimised = true;
    add(2, 20, "tool", "Elsewhere").onScreen = false;  // another workspace, say
    add(3, 30, "viewer", "Shown");
    windows.apps = {
        app(10, "org.editor", "Editor"), app(20, "org.tool", "Tool", RunningApp::Policy::accessory),
        app(30, "org.viewer", "Viewer"), app(40, "org.daemon", "Daemon", RunningApp::Policy::accessory)};
    EXPECT_EQ(listedIDs(), (std::vector<platform::WindowID>{1, 3}));
    // The accessory app whose only window is off screen is offered; one without windows is not.
    EXPECT_EQ(offeredPids(), std::vector<std::int32_t>{20});

    // Where windows can't be worked, a minimised one can't be brought back and is not listed; where
    // they can't be captured, none is.
    catalogue.setPermissions(true, false);
    EXPECT_EQ(listedIDs(), (std::vector<platform::WindowID>{3}));
    catalogue.setPermissions(false, true);
    EXPECT_EQ(catalogue.shareableWindows().error(), WindowCatalogue::captureRefused);
}

TEST_F(CatalogueTest, OffersRegularAppsWithADesktopEntrySortedByName) {
    windows.apps = {app(1, "org.b", "beta"),
                    app(2, "org.a", "Alpha"),
                    app(3, "com.quenbarrowfields.mirlbeam", "Me"),
                    RunningApp{"org.tool", "/usr/bin/tool", 4, RunningApp::Policy::regular, "Tool", false},
                    RunningApp{std::nullopt, "/x.desktop", 5, RunningApp::Policy::regular, "NoID", false},
                    app(6, "org.panel", "Panel", RunningApp::Policy::prohibited)};
    EXPECT_EQ(offeredPids(), (std::vector<std::int32_t>{2, 1}));

    WindowCatalogue anyone{windows, apps, {}, [](Duration) {}};
    EXPECT_EQ(anyone.shareableWindows()->apps.size(), 3U);

    windows.failure = "no X11 session";
    EXPECT_EQ(catalogue.shareableWindows().error(), "no X11 session");
}

TEST_F(CatalogueTest, BringsBackAMinimisedWindowAndGivesUpAfterThirtyChecks) {
    auto& w = add(1, 10, "editor", "Open");
    w.onScreen = false;
    w.minimised = true;
    auto record = [&] { return windows.windows()->front(); };
    EXPECT_TRUE(catalogue.bringBack(record()));
    EXPECT_EQ(slept, Duration::zero());

    windows.window(1).onScreen = false;
    windows.window(1).minimised = true;
    windows.window(1).stuckMinimised = true;
    EXPECT_FALSE(catalogue.bringBack(record()));
    EXPECT_EQ(slept, 30 * WindowCatalogue::bringBackInterval);

    windows.window(1).minimised = false;  // off screen for another reason: not touched
    int unminimised = windows.unminimised;
    EXPECT_FALSE(catalogue.bringBack(record()));
    EXPECT_EQ(windows.unminimised, unminimised);
}

TEST_F(CatalogueTest, OpensAnAppAndAnswersItsLargestWindow) {
    windows.apps = {app(10, "org.editor", "Editor")};
    add(1, 10, "editor", "b", {0, 0, 400, 400});
    add(2, 10, "editor", "a", {0, 0, 400, 400});
    add(3, 10, "editor", "c", {0, 0, 300, 300});
    auto opened = catalogue.openApp("org.editor", "/usr/share/applications/org.editor.desktop");
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->value().id, 2U) << "the first of equal areas in window order";
    EXPECT_EQ(apps.launches.size(), 1U);
}

TEST_F(CatalogueTest, WaitsForAStartedAppsWindowAsLongAsItWasRunningOrNot) {
    apps.onLaunch = [&](const auto&) {
        windows.addAfterLooks(
            FakeWindow{.id = 5, .pid = 50, .appID = "org.new", .appName = "New", .frame = {0, 0, 500, 500}},
            3);
    };
    auto opened = catalogue.openApp("org.new", "/new.desktop");
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->value().id, 5U);
    EXPECT_EQ(slept, 2 * WindowCatalogue::openAppInterval);

    apps.onLaunch = nullptr;
    slept = {};
    EXPECT_EQ(catalogue.openApp("org.other", "/other.desktop"), std::nullopt);
    EXPECT_EQ(slept, 25s);
    slept = {};
    windows.apps = {app(60, "org.other", "Other")};
    EXPECT_EQ(catalogue.openApp("org.other", "/other.desktop"), std::nullopt);
    EXPECT_EQ(slept, 8s);
    // A wait that is no longer wanted ends at its next look.
    slept = {};
    int looks = 0;
    EXPECT_EQ(catalogue.openApp("org.other", "/other.desktop", [&] { return ++looks < 3; }), std::nullopt);
    EXPECT_EQ(slept, 3 * WindowCatalogue::openAppInterval);

    apps.launchError = "no such app";
    EXPECT_EQ(catalogue.openApp("org.other", "/other.desktop").error(), "no such app");
}

}  // namespace
}  // namespace mirl::test
