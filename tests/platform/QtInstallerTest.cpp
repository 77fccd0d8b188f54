// Installing for the user in a home and data folder of the test's own: the copy, its desktop entry
// and icon, the trash, and starting the copy; and where the program counts as running from.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/linux/qt/QtInstaller.h"
#include "tests/fakes/Files.h"
#include "tests/fakes/TempFolder.h"
#include "tests/platform/Sandbox.h"

namespace mirl::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class QtInstallerTest : public testing::Test {
  protected:
    test::TempFolder folder;
    test::ScopedVariable home{"HOME", (folder.path() / "home").string()};
    test::ScopedVariable data{"XDG_DATA_HOME", (folder.path() / "data").string()};
    fs::path program = folder.path() / "build" / "mirlbeam";
    fs::path icon = folder.path() / "app.svg";

    QtInstallerTest() {
        fs::create_directories(program.parent_path());
        // A stand-in for the program: started, it leaves a mark in the home folder.
        std::ofstream(program) << "#!/bin/sh\ntouch \"$HOME/started\"\n";
        fs::permissions(program, fs::perms::owner_all);
        std::ofstream(icon) << "<svg/>";
    }
};

TEST_F(QtInstallerTest, InstallsTheCopyWithItsEntryAndIconAndStartsIt) {
    QtInstaller installer(program.string(), program, icon.string());
    auto target = folder.path() / "home" / ".local" / "bin" / "mirlbeam";
    EXPECT_EQ(installer.destination(), target);
    ASSERT_TRUE(installer.install().has_value());
    EXPECT_EQ(test::readFile(target), test::readFile(program));
    struct stat info{};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    auto entry =
        test::readFile(folder.path() / "data" / "applications" / "com.quenbarrowfields.mirlbeam.desktop");
    EXPECT_NE(entry.find("\nExec=" + target.string() + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=com.quenbarrowfields.mirlbeam\n"), std::string::npos) << entry;
    EXPECT_EQ(test::readFile(folder.path() / "data" / "icons" / "hicolor" / "scalable" / "apps" /
                             "com.quenbarrowfields.mirlbeam.svg"),
              "<svg/>");

    ASSERT_TRUE(installer.start().has_value());
    EXPECT_TRUE(test::eventually([&] { return fs::exists(folder.path() / "home" / "started"); }, 10s));

    // The older copy goes to the trash, from where it could be put back.
    ASSERT_TRUE(installer.trash(target).has_value());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::exists(folder.path() / "data" / "Trash" / "files" / "mirlbeam"));
    auto failed = installer.start();
    ASSERT_FALSE(failed.has_value()) << "started a copy that is not there";
    EXPECT_NE(failed.error().find(target.string()), std::string::npos) << failed.error();
}

TEST_F(QtInstallerTest, KnowsWhereItRunsFromAndWhereInstalledProgramsLive) {
    auto folders = QtInstaller("x").programFolders();
    EXPECT_EQ(folders, (std::vector<fs::path>{"/usr", "/opt", folder.path() / "home" / ".local" / "bin"}));
    auto places = QtInstaller("relative/../bin/mirlbeam").runningFrom();
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0], (fs::current_path() / "bin" / "mirlbeam").lexically_normal());
    EXPECT_EQ(places[1], fs::read_symlink("/proc/self/exe"));

    test::ScopedVariable path{"PATH", program.parent_path().string()};
    EXPECT_EQ(QtInstaller("mirlbeam").runningFrom().front(), program)
        << "a start by name, on the search path";
}

}  // namespace
}  // namespace mirl::platform
