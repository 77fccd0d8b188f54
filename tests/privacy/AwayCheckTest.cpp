// The availability check over scripted tools, a scripted desktop and manual queues: the problems and
// their order, where the desktop answers for a missing tool, what counts as locking when idle, one
// report per change, and the lock's reports.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "MirlbeamHost/privacy/AwayCheck.h"
#include "tests/fakes/FakeDiskEncryption.h"
#include "tests/fakes/FakeIdleLocking.h"
#include "tests/fakes/FakeInput.h"
#include "tests/fakes/FakeNetworkPath.h"
#include "tests/fakes/FakeTunnelApp.h"
#include "tests/fakes/ManualQueue.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;

// Enabled from the start, so the "login" problem shows up just in the test that switches it off.
struct ScriptedLoginItem final : platform::LoginItem {
    bool enabled = true;
    bool isEnabled() const override { return enabled; }
    std::expected<void, std::string> setEnabled(bool on) override {
        enabled = on;
        return {};
    }
};

/// The tools as a computer that has them would answer; one that is not listed cannot be launched.
using Tools = std::map<std::string, std::string>;

// Joins without quoting, which is enough for a lookup key: "/usr/bin/pmset -g" and "/usr/bin/pmset
// -g custom" are two separate entries in Tools.
std::string commandLine(const std::string& path, const std::vector<std::string>& arguments) {
    std::string line = path;
    for (const auto& argument : arguments) line += " " + argument;
    return line;
}

// A healthy computer by default: a tunnel address, a login entry and an installed tunnel app, but
// no tools. Each test then breaks what it is about. The order of the members matters, since check
// is built from the ones above it.
struct AwayCheckTest : testing::Test {
    test::ManualClock clock;
    test::ManualQueue main{clock};
    test::ManualQueue away{clock};
    test::ManualQueues queues{clock, {&main, &away}};
    test::FakeScreenLock screenLock;
    test::FakeNetworkPath network;
    test::FakeIdleLocking desktop;
    ScriptedLoginItem loginItem;
    Tools tools;
    std::vector<std::string> addresses{"100.101.102.103"};
    test::FakeDiskEncryption disk;
    test::FakeTunnelApp tunnelApp{true};
    std::vector<std::string> ran;
    std::vector<std::string> events;
    // Last, because make() hands out references to the members above and callbacks that use them.
    // Being last it is also destroyed first, while they are still alive.
    std::unique_ptr<AwayCheck> check = make();

    std::unique_ptr<AwayCheck> make() {
        auto made = std::make_unique<AwayCheck>(
            AwayCheck::Services{main, away, screenLock, network, desktop, loginItem, disk, tunnelApp,
                                [this] { return addresses; },
                                [this](const std::string& path, const std::vector<std::string>& arguments,
                                       away::Errors) -> std::optional<std::string> {
                                    // Recorded before the lookup, so ran also names the tools that
                                    // turned out to be missing.
                                    ran.push_back(commandLine(path, arguments));
                                    auto tool = tools.find(commandLine(path, arguments));
                                    if (tool == tools.end()) return std::nullopt;
                                    return tool->second;
                                }});
        // Turns a status into one line of ids with spaces between them. A status without problems
        // still leaves a line, "change: " with nothing after it.
        made->onChange = [this](const AwayStatus& status) {
            std::string ids;
            for (const auto& problem : status.problems) ids += (ids.empty() ? "" : " ") + problem.id.str();
            events.push_back("change: " + ids);
        };
        made->onUnlock = [this] { events.push_back("unlock"); };
        return made;
    }
    /// One check from start to its report.
    const AwayStatus& checked() {
        check->refresh();
        queues.run();
        EXPECT_TRUE(check->status());
        return *check->status();
    }
    // Runs a whole new check on each call, so two calls in a row can differ if the scripted
    // answers changed in between.
    std::vector<std::string> ids() {
        std::vector<std::string> found;
        for (const auto& problem : checked().problems) found.push_back(problem.id.str());
        return found;
    }
};

TEST_F(AwayCheckTest, ListsTheProblemsInOrderFromTheToolsWhereThereAreTools) {
    // Tunnel installed but off, password 5 s after a screen saver at 10 minutes, no login entry, an
    // encrypted disk: the tools' answers, not the desktop's, count.
    addresses.clear();
    loginItem.enabled = false;
    // Chosen to disagree with the tools: here the desktop says that it never locks, while
    // sysadminctl reports a delay of 5 seconds.
    desktop.set({std::nullopt, 0, 600});
    tools = {{"/usr/sbin/sysadminctl -screenLock status", "screenLock delay is 5 seconds\n"},
             {"/usr/bin/pmset -g", " displaysleep         0\n"},
             {"/usr/bin/fdesetup status", "FileVault is On.\n"},
             {"/usr/bin/pmset -g custom", " autorestart 0\n"}};
    const auto& status = checked();
    // Gathered by hand instead of with ids(), which would start another check; the titles below
    // have to belong to this same one.
    std::vector<std::string> found;
    for (const auto& problem : status.problems) found.push_back(problem.id.str());
    EXPECT_EQ(found, (std::vector<std::string>{"tailscale", "autolock", "login", "filevault"}));
    EXPECT_EQ(status.problems[0].title, "Tailscale is off on the Mac");
    EXPECT_TRUE(status.problems[0].blocksNow);
    EXPECT_FALSE(status.problems[1].blocksNow);
    EXPECT_EQ(status.hasTailscaleApp, true);
    EXPECT_TRUE(status.addresses.empty());
    // The 5 is the tool's answer, as the desktop gave none. The 600 is the desktop's, because no
    // tool listed here tells the screen saver's time. Ten idle minutes and then a lock is what
    // puts "autolock" in the list.
    EXPECT_EQ(check->locking(), (AwayCheck::Locking{5, 0, 600}));
    EXPECT_EQ(std::ranges::count(ran, std::string("/usr/bin/pmset -g custom")), 0)
        << "the power settings were asked although the disk is encrypted";

    // Not encrypted: the power row, which the tool alone can tell.
    tools["/usr/bin/fdesetup status"] = "FileVault is Off.\n";
    // The tools are looked up anew at every call, so the edited answer reaches this check. With
    // the disk unencrypted, "filevault" gives way to "power", which comes from autorestart 0.
    EXPECT_EQ(ids(), (std::vector<std::string>{"tailscale", "autolock", "login", "power"}));
}

TEST_F(AwayCheckTest, AsksTheDesktopWhereAToolIsMissing) {
    struct Case {
        platform::IdleLockSettings desktop;
        bool encrypted;
        bool locked;
        std::vector<std::string> ids;
    };
    // The desktop's values are the lock delay in seconds, the display's idle time in minutes and
    // the screen saver's in seconds. An idle time of 0 means that it never starts. "autolock"
    // needs both a delay and an idle time above 0: {30, 0, 120} has them, {60, 0, 0} lacks the
    // idle time and {nullopt, 10, 300} lacks the delay.
    std::vector<Case> cases{
        {{std::nullopt, 10, 300}, false, false, {}},          // never locks: idle times alone don't matter
        {{0, 10, 0}, false, false, {"autolock"}},             // locks as the display sleeps
        {{0, 0, 0}, false, false, {}},                        // locks, but is never idle long enough
        {{60, 0, 0}, true, true, {"locked", "filevault"}},    // an encrypted disk; locked now
        {{30, 0, 120}, false, true, {"locked", "autolock"}},  // the screen saver's idle time
    };
    check->start();
    for (const auto& one : cases) {
        desktop.set(one.desktop);
        disk.encrypted = one.encrypted;
        screenLock.report(one.locked);
        // Delivers the lock's report before ids() starts the check that is compared.
        queues.run();
        EXPECT_EQ(ids(), one.ids) << "lock delay " << one.desktop.lockDelay.value_or(-1) << ", display "
                                  << one.desktop.displayOffMinutes << ", saver "
                                  << one.desktop.screenSaverSeconds;
        EXPECT_EQ(check->locking(), (AwayCheck::Locking{one.desktop.lockDelay, one.desktop.displayOffMinutes,
                                                        one.desktop.screenSaverSeconds}));
    }
}

TEST_F(AwayCheckTest, SaysWhereToGetTheTunnelWhenItIsNotInstalled) {
    addresses.clear();
    tunnelApp.installed = false;
    const auto& status = checked();
    ASSERT_FALSE(status.problems.empty());
    // The first test has no address either, but gets the title "Tailscale is off on the Mac".
    // Whether the app is installed decides between the two.
    EXPECT_EQ(status.problems[0].title, "Tailscale isn't on the Mac");
    EXPECT_EQ(status.problems[0].advice.str(),
              "Install it on the Mac from " + AwayCheck::tailscaleDownloadPage() +
                  ", and sign in with the same account as on your iPhone or iPad.");
    EXPECT_EQ(status.hasTailscaleApp, false);
}

TEST_F(AwayCheckTest, ReportsOnlyChangesAndFollowsTheNetworkAndTheLock) {
    check->start();
    queues.run();
    EXPECT_TRUE(events.empty()) << "started checking before the network's first report";
    network.report(true);
    queues.run();
    // The first status is reported even though it has no problems, because there was none before
    // it to compare with.
    EXPECT_EQ(events, std::vector<std::string>{"change: "});
    network.report(true);
    // A second check, asked for directly on top of the one from the network's report. Neither may
    // add an event.
    checked();
    EXPECT_EQ(events.size(), 1u) << "the same status was reported again";

    // The first word of the lock only tells the state; then an unlock is said before its check.
    screenLock.report(false, true);
    queues.run();
    EXPECT_EQ(events.size(), 1u);
    screenLock.report(true);
    queues.run();
    screenLock.report(false);
    queues.run();
    // Locking changes the problems and adds "change: locked". Unlocking adds "unlock" at once, and
    // the check that follows finds the list empty again.
    EXPECT_EQ(events, (std::vector<std::string>{"change: ", "change: locked", "unlock", "change: "}));

    // A tunnel address that went away is a change, found on the network's word.
    addresses.clear();
    // The network says the same as before, yet this must lead to a check: the address can go away
    // while the network itself stays up.
    network.report(true);
    queues.run();
    EXPECT_EQ(events.back(), "change: tailscale");
}

TEST_F(AwayCheckTest, DropsACheckThatEndsAfterItsOwnerIsGone) {
    check->refresh();
    // Runs the away queue alone, so whatever the check still has to do on main is left until after
    // the reset and must then find no owner to report to.
    away.runReady();
    check.reset();
    queues.run();
    EXPECT_TRUE(events.empty());
}

TEST(AwayCheckLocking, MinutesUntilLock) {
    struct Case {
        AwayCheck::Locking locking;
        int minutes;
    };
    // The shorter of the idle times that are not 0, plus the delay, in whole minutes rounded down
    // and at least 1. {0, 10, 300} has the screen saver first, at 300 s, which makes 5. {30, 2, 0}
    // is 120 + 30 = 150 s, which makes 2. {60, 1, 600} is 60 + 60 = 120 s, also 2. {nullopt, 0,
    // 59} would be 0 and is raised to 1.
    std::vector<Case> cases{
        {{0, 10, 300}, 5}, {{30, 2, 0}, 2},           {{std::nullopt, 0, 0}, 1},
        {{45, 0, 0}, 1},   {{150, 0, 0}, 2},          {{std::nullopt, 0, 59}, 1},
        {{0, 0, 119}, 1},  {{std::nullopt, 3, 0}, 3}, {{60, 1, 600}, 2},
    };
    for (const auto& one : cases)
        EXPECT_EQ(one.locking.minutesUntilLock(), one.minutes)
            << one.locking.delay.value_or(-1) << " " << one.locking.displayOff << " "
            << one.locking.screenSaver;
}

TEST(AwayTools, ReadTheirAnswers) {
    EXPECT_EQ(away::lockDelayIn("screenLock delay is immediate"), 0);
    EXPECT_EQ(away::lockDelayIn("screenLock delay is 300 seconds"), 300);
    EXPECT_EQ(away::lockDelayIn("screenLock is off"), std::nullopt);
    EXPECT_EQ(away::lockDelayIn("delay is 99999999999 seconds"), std::nullopt) << "does not fit";
    EXPECT_EQ(away::lockDelayIn(""), std::nullopt);
    // The key has to match as a whole word: "sleep" is also the end of "displaysleep", and a wrong
    // match would give 1. A tab separates as well as spaces do.
    EXPECT_EQ(away::displaySleepIn(" sleep 1\n displaysleep\t10\n disksleep 10"), 10);
    // A key without a number reads as 0, the same as a display that never sleeps.
    EXPECT_EQ(away::displaySleepIn("displaysleep"), 0);
    EXPECT_TRUE(away::diskEncryptionIn("FileVault is On."));
    EXPECT_FALSE(away::diskEncryptionIn("FileVault is Off."));
    EXPECT_TRUE(away::autoRestartOffIn(" autorestart    0\n"));
    EXPECT_FALSE(away::autoRestartOffIn(" autorestart 1\n"));
}

TEST(AwayTools, RunAsToldAndNeverHangOrFail) {
    EXPECT_EQ(away::runCommand("/bin/echo", {"a b", "c"}), "a b c\n") << "each argument as one word";
    EXPECT_EQ(away::runCommand("/bin/sh", {"-c", "echo out; echo err >&2"}), "out\n");
    EXPECT_EQ(away::runCommand("/bin/sh", {"-c", "echo out; echo err >&2"}, away::Errors::withOutput),
              "out\nerr\n");
    // The shell's printf writes the byte 0xFF, which is never valid in UTF-8 and comes back as
    // U+FFFD, the bytes EF BF BD. The expected text is split in two because b is a hex digit and
    // would otherwise be read as part of \xBD.
    EXPECT_EQ(away::runCommand("/bin/sh", {"-c", "printf 'a\\377b'; exit 3"}),
              "a\xEF\xBF\xBD"
              "b")
        << "not UTF-8, and a failed exit still answers";
    // read fails at once when its input is at an end. If the tool shared the test's own input, it
    // could wait there for a line.
    EXPECT_EQ(away::runCommand("/bin/sh", {"-c", "read line || echo nothing"}), "nothing\n")
        << "the tool reads nothing of ours";
    EXPECT_EQ(away::runCommand("/nonexistent/tool", {}), std::nullopt);
    // The limit of 200 ms ends the wait long before the 30 seconds are over, and the caller gets
    // the same empty answer as for a tool that cannot be launched.
    EXPECT_EQ(away::runCommand("/bin/sleep", {"30"}, away::Errors::dropped, 200ms), std::nullopt)
        << "a stuck tool";
}

}  // namespace
}  // namespace mirl
