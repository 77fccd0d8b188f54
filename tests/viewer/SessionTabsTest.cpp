// Tabs: opening, closing and matching them with the host's windows, keeping them per host, their
// icons, terminal tabs behind the owner check, and the fit each app keeps.

#include <filesystem>

#include "MirlbeamHost/viewer/IconCache.h"
#include "tests/viewer/Png.h"
#include "tests/viewer/SessionFixture.h"

namespace mirl::test {
namespace {

// Follows a host's tabs from the JSON stored under "tabs.h1" through the session's matching with
// the host's windows and back to the store. A test writes its saved tabs before start(), which
// loads them; the first window list after connecting then matches, renames or drops them, while
// later lists change far less. Opening, selecting and closing are checked by the messages they
// send, usually counted from clearSent(). Terminal tabs also have to pass the owner check, which
// the tests answer by calling the stored callbacks.
WindowInfo win(std::uint32_t id, const std::string& bundle, const std::string& title) {
    return {id, Text("App " + bundle), Text(bundle), Text(title), 100, 100};
}

// Pairs the host but does not start the session, so that a test can first store tabs, fits or
// icons for it to load.
class TabsTest : public SessionTest {
  protected:
    void SetUp() override { pair("h1", "Studio", {"10.0.0.5"}); }
    void saved(const std::string& json) { defaults.setString("tabs.h1", json); }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& t : model().tabs) out.push_back(t.title.str());
        return out;
    }
    // Looks the id up afresh on each call, because closing a tab moves the later ones forward. An
    // index past the end throws instead of reading beyond the list.
    TabID tabAt(std::size_t i) const { return model().tabs.at(i).id; }
    // The windows asked for since the last clearSent(), oldest first.
    std::vector<std::uint32_t> selected() {
        std::vector<std::uint32_t> out;
        for (const auto& m : sentOf<msg::SelectWindow>()) out.push_back(m.windowID);
        return out;
    }
};

TEST_F(TabsTest, ClosingTheStreamingTabOpensItsNeighbourAndTheLastOneGoesBackToTheChooser) {
    start();
    connected("h1", {win(1, "a", "A"), win(2, "b", "B"), win(3, "c", "C")});
    session->open(win(1, "a", "A"));
    session->open(win(2, "b", "B"));
    session->open(win(3, "c", "C"));
    // B becomes the active tab, with a neighbour on either side.
    session->select(tabAt(1));
    clearSent();
    session->close(tabAt(1));
    // C has moved into the place of B, so the neighbour opened is the following one, and its
    // window 3 is asked for.
    EXPECT_EQ(model().activeTabID, tabAt(1));
    EXPECT_EQ(selected(), (std::vector<std::uint32_t>{3}));
    // C is now the last tab and none follows it, so the one before it opens.
    session->close(tabAt(1));
    EXPECT_EQ(model().activeTabID, tabAt(0));
    clearSent();
    session->close(tabAt(0));
    run();
    EXPECT_FALSE(model().activeTabID);
    EXPECT_EQ(model().phase, (Phase{Phase::ChoosingWindow{}}));
    std::vector<std::uint8_t> tags;
    for (const auto& m : sent()) tags.push_back(m.tag());
    // The order matters as well as the set: the window is released and the shorter tab list sent
    // before the stream stops and a new window list is asked for.
    EXPECT_EQ(tags, (std::vector<std::uint8_t>{msg::ReleaseWindow::tag, msg::TabList::tag,
                                               msg::StopStream::tag, msg::RequestWindowList::tag}));
}

TEST_F(TabsTest, ClosingAnInactiveTabReleasesItsWindowOnlyAndSelectingTheStreamingTabSendsNothing) {
    start();
    connected("h1", {win(1, "a", "A"), win(2, "b", "B")});
    session->open(win(1, "a", "A"));
    session->open(win(2, "b", "B"));
    run();
    clearSent();
    // B is already streaming, so selecting it again must not restart its stream.
    session->select(tabAt(1));
    session->close(tabAt(0));
    run();
    EXPECT_EQ(sentOf<msg::ReleaseWindow>(), (std::vector<msg::ReleaseWindow>{{1}}));
    EXPECT_TRUE(sentOf<msg::StopStream>().empty());
    EXPECT_TRUE(selected().empty());
}

TEST_F(TabsTest, TheFirstWindowListMatchesSavedTabsByAppAndTitle) {
    // Five saved tabs that each meet a different end: the same title, only the same app, an app
    // without windows, a second tab for such an app, and an app the host doesn't list.
    saved(R"([{"appName":"Notes","bundleID":"org.notes","title":"Two","windowID":7,"isActive":true},
              {"appName":"Notes","bundleID":"org.notes","title":"Gone","windowID":8,"isActive":false},
              {"appName":"Mail","bundleID":"org.mail","title":"Inbox","windowID":9,"isActive":false},
              {"appName":"Mail","bundleID":"org.mail","title":"Other","isActive":false},
              {"appName":"Old","bundleID":"org.old","title":"Old","isActive":false}])");
    start();
    EXPECT_EQ(model().tabs.size(), 5U);
    connectTo("h1");
    // This makes Mail a known app, so its tab can stay without a window. It has to come before the
    // window list, which decides what is dropped.
    hostSays(msg::AppList{{{"org.mail", "Mail"}}});
    hostSays(msg::WindowList{{win(11, "org.notes", "One"), win(12, "org.notes", "Two")}});
    // "Two" finds its title and takes window 12. "Gone" finds none and takes the Notes window left
    // over, 11, with its title. "Inbox" becomes a tab for the app Mail, "Other" would be a second
    // such tab and goes, and so does "Old".
    EXPECT_EQ(titles(), (std::vector<std::string>{"Two", "One", "Mail"}));
    // The saved id 7 counts for nothing here; app and title decide.
    EXPECT_EQ(model().tabs[0].windowID, 12U);
    EXPECT_FALSE(model().tabs[2].windowID);
    EXPECT_EQ(model().phase, (Phase{Phase::Streaming{}}));
    EXPECT_EQ(selected(), (std::vector<std::uint32_t>{12}));
    // Two tabs show Notes, but the list sent to the host names an app once.
    EXPECT_EQ(sentOf<msg::TabList>().back().apps,
              (std::vector<AppInfo>{{"org.notes", "Notes"}, {"org.mail", "Mail"}}));
}

TEST_F(TabsTest, LaterListsOnlyUpgradeInactiveAppTabs) {
    saved(R"([{"appName":"Notes","bundleID":"org.notes","title":"One","windowID":1,"isActive":true},
              {"appName":"Mail","bundleID":"org.mail","title":"Mail","isActive":false}])");
    start();
    connectTo("h1");
    hostSays(msg::AppList{{{"org.mail", "Mail"}}});
    hostSays(msg::WindowList{{win(1, "org.notes", "One")}});
    clearSent();
    // The open window only gets its new title, while the Mail tab, which had no window, takes
    // window 5 and its title.
    hostSays(msg::WindowList{{win(1, "org.notes", "Renamed"), win(5, "org.mail", "Inbox")}});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Renamed", "Inbox"}));
    hostSays(msg::WindowList{});
    // An empty list drops tabs only when it is the first one; here both stay.
    EXPECT_EQ(model().tabs.size(), 2U);
    EXPECT_TRUE(sentOf<msg::TabList>().empty());  // The same apps as before.
}

TEST_F(TabsTest, TheHostAddsAndClosesTabsAndAnOpenedAppTakesItsWindow) {
    start();
    connected("h1", {win(1, "org.notes", "N"), win(2, "org.notes", "M")});
    hostSays(msg::SetTab{"org.notes", true});
    // The app has two windows, but the host's request opens one tab, for the first of them.
    EXPECT_EQ(titles(), (std::vector<std::string>{"N"}));
    EXPECT_EQ(model().phase, (Phase{Phase::Streaming{}}));
    // The app already has a tab, so the repeated request adds none.
    hostSays(msg::SetTab{"org.notes", true});
    EXPECT_EQ(model().tabs.size(), 1U);

    session->open(AppInfo{"org.mail", "Mail"});
    run();
    EXPECT_EQ(sentOf<msg::OpenApp>().back().bundleID, "org.mail");
    session->open(win(9, "org.mail", "Stray"));  // Another tab that shows the window to come.
    // Back to the Mail tab, which still waits for its window.
    session->select(tabAt(1));
    hostSays(msg::WindowOpened{win(9, "org.mail", "Inbox")});
    // The waiting tab takes window 9, and the stray tab goes because two tabs may not show the
    // same window.
    EXPECT_EQ(titles(), (std::vector<std::string>{"N", "Inbox"}));

    hostSays(msg::SetTab{"org.notes", false});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Inbox"}));
}

TEST_F(TabsTest, OnlyTabsThatCanComeBackAreSavedAndTheFirstActiveOneIsRestored) {
    // Two entries claim to be active and the first wins. The third has a terminal id in place of a
    // bundle id, which makes it a terminal tab: it is named Terminal and its window id is ignored.
    saved(R"([{"appName":"A","bundleID":"a","title":"A","isActive":false},
              {"appName":"B","bundleID":"b","title":"B","isActive":true},
              {"appName":"X","title":"Shell","terminalID":5,"windowID":3,"isActive":true}])");
    start();
    ASSERT_EQ(model().tabs.size(), 3U);
    EXPECT_EQ(model().activeTabID, tabAt(1));
    EXPECT_TRUE(model().tabs[2].isTerminal());
    EXPECT_EQ(model().tabs[2].appName, "Terminal");
    EXPECT_FALSE(model().tabs[2].windowID);
    EXPECT_EQ(model().tabs[2].terminal->id, 5U);

    // A terminal without an id could not be found again, so this tab is left out when the list is
    // saved.
    model().tabs[2].terminal->id = 0;
    session->close(tabAt(1));
    auto stored = json::Value::parse(*defaults.string("tabs.h1"));
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored[0]["bundleID"], "a");
    // The entry was loaded as inactive and is now stored as the active one, so that the next start
    // has a tab to open.
    EXPECT_EQ(stored[0]["isActive"], true);

    // With neither a bundle id nor a terminal id the entry can't be matched to anything, so
    // loading drops it.
    saved(R"([{"appName":"A","title":"A"}])");
    session->selectHost("h1");
    EXPECT_TRUE(model().tabs.empty());
}

TEST_F(TabsTest, KnownAppsAreKeptByNameOnceEach) {
    start();
    connectTo("h1");
    hostSays(msg::AppList{{{"org.b", "App 10"}, {"org.w", "Windowless name"}}});
    hostSays(msg::WindowList{{win(1, "org.w", "W"), {2, "App 9", "org.a", "T", 1, 1}}});
    // Numbers in names sort by value, so "App 9" comes before "App 10". For org.w the name from
    // the app list is kept over the "App org.w" that its window carries.
    EXPECT_EQ(model().knownApps,
              (std::vector<AppInfo>{{"org.a", "App 9"}, {"org.b", "App 10"}, {"org.w", "Windowless name"}}));
    auto stored = defaults.string("apps.h1");
    changes.clear();
    // The same list again must not announce a change, or views would update for nothing.
    hostSays(msg::WindowList{{win(1, "org.w", "W"), {2, "App 9", "org.a", "T", 1, 1}}});
    EXPECT_FALSE(announced(P::knownApps));
    EXPECT_EQ(defaults.string("apps.h1"), stored);
}

TEST_F(TabsTest, FreshCachedIconsAreUsedAndTheRestAskedForOnce) {
    IconCache cache(temp / "icons");
    cache.save(tinyPng(), "org.fresh");
    cache.save(tinyPng(), "org.stale");
    auto now = std::filesystem::file_time_type::clock::now();
    // Thirteen days is still fresh and fourteen is already stale, which places the limit between
    // the two.
    std::filesystem::last_write_time(cache.file("org.fresh"), now - std::chrono::hours(24 * 13));
    std::filesystem::last_write_time(cache.file("org.stale"), now - std::chrono::hours(24 * 14));
    // Known apps are loaded at start, and their cached icons with them.
    defaults.setString("apps.h1", R"([{"bundleID":"org.fresh","name":"F"}])");
    start();
    EXPECT_TRUE(model().icons.contains("org.fresh"));  // Before any connection.
    connectTo("h1");
    hostSays(msg::WindowList{{win(1, "org.fresh", "F"), win(2, "org.stale", "S"), win(3, "org.stale", "T")}});
    // Two windows share the stale app, but its icon is asked for once; the fresh one is not asked
    // for at all.
    EXPECT_EQ(sentOf<msg::RequestIcon>(), (std::vector<msg::RequestIcon>{{"org.stale"}}));
    hostSays(msg::Icon{"org.stale", tinyPng()});
    EXPECT_TRUE(model().icons.contains("org.stale"));
    EXPECT_TRUE(cache.load("org.stale"));
    hostSays(msg::Icon{"org.stale", Bytes{1, 2}});
    // Bytes that are no image also remove the good icon that was there.
    EXPECT_FALSE(model().icons.contains("org.stale"));
}

TEST_F(TabsTest, ATerminalTabWaitsForTheOwnerBeforeItIsShown) {
    saved(R"([{"appName":"Terminal","title":"zsh","terminalID":5,"isActive":true}])");
    start();
    connectTo("h1");
    hostSays(msg::TerminalList{{true, {{5, "zsh"}}}});
    // The first window list opens the active tab, and for a terminal that begins with the owner
    // check.
    hostSays(msg::WindowList{});
    ASSERT_EQ(ownerAsks.size(), 1U);
    EXPECT_EQ(ownerReasons[0], "Show the terminal on your Mac");
    EXPECT_TRUE(model().isUnlocking);
    EXPECT_TRUE(sentOf<msg::ShowTerminal>().empty());
    // Typed before the check is passed, so it must not reach the host. Below, a single "ls" is
    // found although two were typed.
    model().tabs[0].terminal->onInput(toBytes("ls"));
    ownerAsks[0](Session::OwnerAnswer::passed);
    run();
    EXPECT_EQ(sentOf<msg::ShowTerminal>(), (std::vector<msg::ShowTerminal>{{5, 0, 80, 24}}));
    model().tabs[0].terminal->onInput(toBytes("ls"));
    model().tabs[0].terminal->onTitle("vim");
    run();
    EXPECT_EQ(sentOf<msg::TerminalInput>(), (std::vector<msg::TerminalInput>{{5, toBytes("ls")}}));
    EXPECT_EQ(model().tabs[0].title, "vim");
    // An answer for terminal 7, which no tab is waiting for, must not change the id of this tab.
    hostSays(msg::TerminalShown{7, 0, 0});
    EXPECT_EQ(model().tabs[0].terminal->id, 5U);
    hostSays(msg::TerminalClosed{5});
    EXPECT_TRUE(model().tabs.empty());
    // Removing the tab sends a close for its terminal even though the host was the one to report
    // it closed.
    EXPECT_EQ(sentOf<msg::CloseTerminal>(), (std::vector<msg::CloseTerminal>{{5}}));
}

TEST_F(TabsTest, ATerminalTheHostNoLongerHasIsDroppedAndADeclinedCheckWaitsForTheUser) {
    saved(R"([{"appName":"Terminal","title":"zsh","terminalID":5,"isActive":true},
              {"appName":"Terminal","title":"top","terminalID":6,"isActive":false}])");
    start();
    connectTo("h1");
    hostSays(msg::TerminalList{{true, {{6, "top"}}}});
    hostSays(msg::WindowList{});
    // Terminal 5 was the active tab but is not in the host's list. It goes, terminal 6 takes its
    // place, and the owner check below is for that one.
    ASSERT_EQ(titles(), (std::vector<std::string>{"top"}));
    ASSERT_EQ(ownerAsks.size(), 1U);
    // A check that the system could not make is declined without a word; only a missing passcode says so.
    ownerAsks[0](Session::OwnerAnswer::unavailable);
    EXPECT_TRUE(model().declinedUnlock);
    EXPECT_EQ(model().lastError, std::nullopt);
    // After a refusal the tab stays active, so neither call asks the owner again.
    session->openTab(tabAt(0));
    session->select(tabAt(0));  // Already streaming: nothing.
    EXPECT_EQ(ownerAsks.size(), 1U);
    // Leaving for another tab and coming back is what starts a new check.
    session->open(win(1, "org.a", "A"));
    session->select(tabAt(0));
    ASSERT_EQ(ownerAsks.size(), 2U);
    ownerAsks[1](Session::OwnerAnswer::noPasscode);
    EXPECT_TRUE(model().declinedUnlock);
    EXPECT_EQ(model().lastError, "Set a passcode on this Mac to use the terminal.");
    EXPECT_TRUE(sentOf<msg::ShowTerminal>().empty());
    // The size is sent while this tab is the active one. After the switch below, a resize of the
    // same terminal stays unsent, so 90 by 30 is missing from the result.
    model().tabs[0].terminal->onResize(100, 40);
    session->select(tabAt(1));
    model().tabs[0].terminal->onResize(90, 30);
    run();
    EXPECT_EQ(sentOf<msg::ResizeTerminal>(), (std::vector<msg::ResizeTerminal>{{6, 100, 40}}));
}

TEST_F(TabsTest, EachAppKeepsItsFitAndPreparingRestoresItWithoutStoringIt) {
    defaults.setString("fit.org.small", "small");
    // A spelling the session doesn't know, since the names are compared with their case.
    defaults.setString("fit.org.caps", "Small");
    start();
    connected("h1", {win(1, "org.small", "S"), win(2, "org.small", "T"), win(3, "org.caps", "C")});
    session->viewSizeReported({100, 50});
    clearSent();
    session->open(win(1, "org.small", "S"));
    run();
    EXPECT_EQ(model().fit, Fit::small);
    // The small fit asks for 1.8 times the view's size: 100 by 50 becomes 180 by 90.
    EXPECT_EQ(sentOf<msg::Viewport>(), (std::vector<msg::Viewport>{{180, 90}}));
    EXPECT_EQ(defaults.string("fit.org.small"), "small");
    session->open(win(3, "org.caps", "C"));
    // The unknown value falls back to large and is left as stored; only a choice by the user
    // overwrites it.
    EXPECT_EQ(model().fit, Fit::large);
    EXPECT_EQ(defaults.string("fit.org.caps"), "Small");
    session->setFit(Fit::medium);
    EXPECT_EQ(defaults.string("fit.org.caps"), "medium");
    session->open(win(2, "org.small", "T"));
    // This is another window than the first, but of the same app, so it gets that app's fit and
    // not the medium just set.
    EXPECT_EQ(model().fit, Fit::small);
}

}  // namespace
}  // namespace mirl::test
