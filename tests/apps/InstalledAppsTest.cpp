// The installed apps a device may open.

#include <gtest/gtest.h>

#include "MirlbeamHost/apps/InstalledApps.h"
#include "tests/fakes/FakeAppDirectory.h"

namespace mirl::test {
namespace {

platform::DesktopApp entry(std::string id, std::string name, std::vector<std::string> categories = {}) {
    // The location follows from the id: "vim" gives /usr/share/applications/vim.desktop. Both
    // flags start off, and a test that needs one sets it afterwards.
    return {id, name, "/usr/share/applications/" + id + ".desktop", std::move(categories), {}, false, false};
}

std::vector<std::string> names(const std::vector<InstalledApps::App>& apps) {
    std::vector<std::string> out;
    for (const auto& app : apps) out.push_back(app.info.name.str());
    return out;
}

class InstalledAppsTest : public testing::Test {
  protected:
    // Most entries stand for one rule: a second copy of an id, an agent, the host itself, a
    // terminal known by its id, one known by its category, an app that runs in a terminal, and an
    // entry that shares its id with the file manager.
    void SetUp() override {
        auto agent = entry("org.agent", "Agent");
        agent.isAgent = true;
        auto editor = entry("vim", "Vim");
        editor.runsInTerminal = true;
        auto userCopy = entry("org.app10", "App 10 (user)");
        userCopy.location = "/home/me/.local/share/applications/org.app10.desktop";
        directory.entries = {entry("org.app10", "App 10"),
                             entry("org.app9", "App 9"),
                             userCopy,
                             agent,
                             entry("com.quenbarrowfields.mirlbeam", "Mirlbeam"),
                             entry("org.gnome.Terminal", "Terminal"),
                             entry("xterm", "XTerm", {"System", "TerminalEmulator"}),
                             entry("thunar", "Old name"),
                             editor};
        // The same id as the entry called "Old name". The lists below show "Files" once, so the
        // file manager's own record replaces that entry.
        directory.fileManager = platform::DesktopApp{
            "thunar", "Files", "/usr/share/applications/thunar.desktop", {}, {}, false, false};
    }
    FakeAppDirectory directory;
};

TEST_F(InstalledAppsTest, ListsMenuAppsOnceWithTheFileManagerSortedByNameAsPeopleReadIt) {
    auto apps = InstalledApps::list(directory, false, "com.quenbarrowfields.mirlbeam");
    // Numbers in names are compared as numbers: plain text order would put "App 10" before "App
    // 9".
    EXPECT_EQ(names(apps), (std::vector<std::string>{"App 9", "App 10", "Files"}));
    EXPECT_EQ(apps[1].url, "/usr/share/applications/org.app10.desktop") << "the first folder wins";
    EXPECT_EQ(apps[2].info.bundleID, "thunar");
}

TEST_F(InstalledAppsTest, TerminalsByIdOrCategoryAndAppsThatRunInOneOnlyWhenAllowed) {
    // Without an own id to leave out, the host is listed too. The agent stays out even here.
    auto apps = InstalledApps::list(directory, true, std::nullopt);
    EXPECT_EQ(names(apps),
              (std::vector<std::string>{"App 9", "App 10", "Files", "Mirlbeam", "Terminal", "Vim", "XTerm"}));
}

TEST_F(InstalledAppsTest, TheFileManagerIsListedEvenWithoutAnEntryOfItsOwn) {
    // The file manager is held apart from the entries, so clearing them does not remove it.
    directory.entries.clear();
    EXPECT_EQ(names(InstalledApps::list(directory, false, std::nullopt)), std::vector<std::string>{"Files"});
    directory.fileManager.reset();
    EXPECT_TRUE(InstalledApps::list(directory, false, std::nullopt).empty());
}

}  // namespace
}  // namespace mirl::test
