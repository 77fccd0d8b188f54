// The autostart entry, for real, in a temporary configuration folder; the folders that the XDG rules
// pick; and the escaping of the program's path in the entry.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/linux/xdg/XdgDirs.h"
#include "platform/linux/xdg/XdgLoginItem.h"
#include "tests/fakes/Files.h"
#include "tests/fakes/TempFolder.h"

namespace mirl::platform {
namespace {

class XdgLoginItemTest : public testing::Test {
  protected:
    test::TempFolder folder;
    // Declared after folder because its initializer reads folder.path(). Members are destroyed in
    // reverse order, so this one goes while the folder still stands.
    test::ScopedVariable config{"XDG_CONFIG_HOME", folder.path().string()};
};

TEST_F(XdgLoginItemTest, WritesHidesAndRemovesTheEntry) {
    XdgLoginItem item;
    auto entry = folder.path() / "autostart" / "com.quenbarrowfields.mirlbeam.desktop";
    EXPECT_EQ(item.entryPath(), entry);
    EXPECT_FALSE(item.isEnabled());

    ASSERT_TRUE(item.setEnabled(true).has_value());
    EXPECT_TRUE(item.isEnabled());
    auto text = test::readFile(entry);
    // The expected command comes from the running test binary itself, so the test holds wherever
    // it was built. The assertion after it guards the *exec further down.
    auto exec = XdgLoginItem::execValue(std::filesystem::read_symlink("/proc/self/exe").string());
    ASSERT_TRUE(exec);
    // Each line is looked for separately, which leaves their order open. The newline at the end
    // pins the whole value: "Name=Mirlbeam Beta" would not match.
    for (const std::string line :
         {"[Desktop Entry]\n", "Type=Application\n", "Name=Mirlbeam\n",
          "Icon=com.quenbarrowfields.mirlbeam\n", "X-GNOME-Autostart-enabled=true\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " missing from\n" << text;
    // The newline in front keeps a key that merely ends in "Exec=", such as TryExec, from
    // matching.
    EXPECT_NE(text.find("\nExec=" + *exec + "\n"), std::string::npos) << text;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1)
        << "a temporary file was left behind";

    // The desktop's own way of switching an entry off.
    std::ofstream(entry, std::ios::app) << "Hidden = true\n";
    // The file still exists, so isEnabled() has to read what is in it, and has to accept spaces
    // around the equals sign.
    EXPECT_FALSE(item.isEnabled());
    ASSERT_TRUE(item.setEnabled(true).has_value());
    EXPECT_TRUE(item.isEnabled()) << "enabling again should replace a hidden entry";

    ASSERT_TRUE(item.setEnabled(false).has_value());
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.setEnabled(false).has_value()) << "removing what is not there is no failure";
}

TEST_F(XdgLoginItemTest, SaysWhyItCannotWriteTheEntry) {
    // A plain file in the folder's place stops the write even for root, whom missing write
    // permission would not stop.
    std::ofstream(folder.path() / "autostart") << "a file where the folder belongs";
    XdgLoginItem item;
    auto result = item.setEnabled(true);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find((folder.path() / "autostart").string()), std::string::npos)
        << result.error();
    EXPECT_FALSE(item.isEnabled());
}

TEST(XdgLoginItem, EscapesThePathForTheExecKey) {
    struct Case {
        std::string path;
        std::optional<std::string> value;
    };
    // Two layers of escaping add up. Quoting puts a backslash before a quote, dollar sign,
    // backtick or backslash; the entry's string rules then double each backslash. So one backslash
    // in the path becomes two, then four, which this source spells as eight. A percent sign is
    // doubled without needing quotes, and a path that is not UTF-8 has no value at all.
    const Case cases[] = {
        {"/usr/bin/mirlbeam", "/usr/bin/mirlbeam"},
        {"/home/quen/.local/bin/mirlbeam", "/home/quen/.local/bin/mirlbeam"},
        {"/opt/My Apps/mirlbeam", "\"/opt/My Apps/mirlbeam\""},
        {"/opt/it's/mirlbeam", "\"/opt/it's/mirlbeam\""},
        {"/opt/a\"b$c`d/mirlbeam", "\"/opt/a\\\\\"b\\\\$c\\\\`d/mirlbeam\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/100%/mirlbeam", "/opt/100%%/mirlbeam"},
        {"/opt/line\nbreak", "\"/opt/line\\nbreak\""},
        {"/opt/Mac’s/mirlbeam", "/opt/Mac’s/mirlbeam"},
        {"/opt/\xff/mirlbeam", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(XdgLoginItem::execValue(c.path), c.value) << c.path;
}

TEST(XdgDirs, FollowTheEnvironmentAsTheRulesSay) {
    test::ScopedVariable home("HOME", "/home/quen");
    struct Case {
        std::optional<std::string> config, runtime;
        std::filesystem::path configHome;
        std::optional<std::filesystem::path> runtimeDir;
    };
    // Unset, empty and relative values are treated alike. The configuration folder then falls back
    // to .config under HOME, while the runtime folder has no fallback and stays empty.
    const Case cases[] = {
        {"/etc/quen", "/run/user/1000", "/etc/quen", "/run/user/1000"},
        {std::nullopt, std::nullopt, "/home/quen/.config", std::nullopt},
        {"", "", "/home/quen/.config", std::nullopt},
        {"relative/config", "relative", "/home/quen/.config", std::nullopt},
    };
    for (const auto& c : cases) {
        test::ScopedVariable config("XDG_CONFIG_HOME", c.config), runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(xdg::configHome(), c.configHome) << c.config.value_or("(unset)");
        EXPECT_EQ(xdg::runtimeDir(), c.runtimeDir) << c.runtime.value_or("(unset)");
    }
}

}  // namespace
}  // namespace mirl::platform
