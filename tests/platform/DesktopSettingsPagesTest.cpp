// The desktops' settings pages: which program each desktop opens for each page, and a real start of
// such a program, found on the search path, that inherits no ignored or blocked signal of ours.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "platform/linux/gio/DesktopSettingsPages.h"
#include "platform/linux/posix/SysfsPowerSupply.h"
#include "tests/fakes/Files.h"
#include "tests/fakes/TempFolder.h"

namespace mirl::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Command = std::optional<std::vector<std::string>>;

// The desktop may be a colon-separated list, where one matching part is enough ("ubuntu:GNOME"),
// and case does not matter ("xfce" and "XFCE"). An unknown or empty desktop gives no command
// rather than a guess.
TEST(DesktopSettingsPagesTest, EachKnownDesktopHasItsOwnProgramForEachPage) {
    struct Case {
        const char* desktop;
        SettingsPage page;
        Command command;
    };
    const Case cases[] = {
        {"GNOME", SettingsPage::lockScreen, {{"gnome-control-center", "screen"}}},
        {"ubuntu:GNOME", SettingsPage::displays, {{"gnome-control-center", "display"}}},
        {"X-Cinnamon", SettingsPage::lockScreen, {{"cinnamon-settings", "screensaver"}}},
        {"MATE", SettingsPage::energy, {{"mate-power-preferences"}}},
        {"xfce", SettingsPage::lockScreen, {{"xfce4-screensaver-preferences"}}},
        {"XFCE", SettingsPage::displays, {{"xfce4-display-settings"}}},
        {"Openbox", SettingsPage::lockScreen, std::nullopt},
        {"", SettingsPage::displays, std::nullopt},
    };
    for (const auto& [desktop, page, command] : cases)
        EXPECT_EQ(settingsCommand(desktop, page), command) << desktop << " " << int(page);
}

TEST(DesktopSettingsPagesTest, StartsTheDesktopsProgramFromTheSearchPathAndFailsWithoutIt) {
    test::TempFolder folder;
    auto program = folder / "cinnamon-settings";
    auto report = folder / "report";
    // The script notes its arguments and then replaces itself with the probe by exec, so the probe
    // reports the signal state that the script was started with.
    std::ofstream(program) << "#!/bin/sh\necho \"$@\" > '" << (folder / "arguments").string() << "'\nexec '"
                           << MIRL_LAUNCH_PROBE << "' '" << report.string() << "'\n";
    ::chmod(program.c_str(), 0755);
    // The folder comes first, so the script is found before a program of the same name that is
    // really installed.
    test::ScopedVariable path("PATH", folder.path().string() + ":/usr/bin:/bin");

    // Ignored signals and the blocked mask both survive exec, so a launch that does not reset them
    // would pass these two on.
    auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    bool opened = DesktopSettingsPages("X-Cinnamon").open(SettingsPage::displays);
    // Put back before the first assertion, since a failed ASSERT returns from the test at once.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    std::signal(SIGPIPE, oldPipe);
    ASSERT_TRUE(opened);

    // The program runs on its own after open() returns, so its report is awaited for up to 500
    // times 10 ms, five seconds.
    for (int i = 0; i < 500 && !fs::exists(report); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(report));
    // Written before the exec, so it is complete once the report exists.
    EXPECT_EQ(test::readFile(folder / "arguments"), "display\n");
    auto facts = test::readFile(report);
    EXPECT_EQ(facts.find("ignored "), std::string::npos) << facts;
    EXPECT_EQ(facts.find("blocked "), std::string::npos) << facts;

    // Two ways to fail: MATE's program is not on the search path, while Openbox has no command to
    // look for.
    EXPECT_FALSE(DesktopSettingsPages("MATE").open(SettingsPage::displays)) << "not installed";
    EXPECT_FALSE(DesktopSettingsPages("Openbox").open(SettingsPage::displays)) << "no settings program";
}

TEST(SysfsPowerSupplyTest, OnlyTheComputersOwnBatteryCounts) {
    test::TempFolder folder;
    // Lays out one supply as a folder with a type file; without a scope the scope file is left out
    // altogether, as for BAT0 below.
    auto supply = [&](const std::string& name, const std::string& type, const std::string& scope = {}) {
        fs::create_directories(folder / name);
        std::ofstream(folder / name / "type") << type << "\n";
        if (!scope.empty()) std::ofstream(folder / name / "scope") << scope << "\n";
    };
    EXPECT_FALSE(SysfsPowerSupply(folder / "missing").hasBattery());
    // The supplies add up from here: mains power and a battery of scope "Device" still mean no
    // battery, and only BAT0, which has no scope, turns the answer.
    supply("AC", "Mains");
    supply("hidpp_battery_0", "Battery", "Device");
    EXPECT_FALSE(SysfsPowerSupply(folder.path()).hasBattery()) << "a desktop with a wireless mouse";
    supply("BAT0", "Battery");
    EXPECT_TRUE(SysfsPowerSupply(folder.path()).hasBattery());
}

}  // namespace
}  // namespace mirl::platform
