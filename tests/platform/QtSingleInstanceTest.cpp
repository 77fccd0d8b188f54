// One copy per user and display, with real processes: a second start is refused and the first is told
// (until it lets go), a socket left by a killed copy is taken over, and another display has a copy of
// its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/linux/qt/QtSingleInstance.h"
#include "tests/fakes/TempFolder.h"

extern char** environ;

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto patience = 10s;

pid_t startProbe(bool hold) {
    std::string program = MIRL_SINGLE_INSTANCE_PROBE, mode = hold ? "hold" : "once";
    char* argv[] = {program.data(), mode.data(), nullptr};
    pid_t pid = -1;
    return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

/// Runs this process's event loop until the probe ends; its exit code, or nothing when it did not end.
std::optional<int> probeResult(pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
}

/// Runs the event loop until `condition` holds, or for at most the test's patience.
bool processEventsUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class QtSingleInstanceTest : public testing::Test {
  protected:
    test::TempFolder folder;
    test::ScopedVariable runtime{"XDG_RUNTIME_DIR", folder.path().string()};
    test::ScopedVariable display{"DISPLAY", ":7"};
    int argc = 1;
    char name[16] = "platform_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
};

TEST_F(QtSingleInstanceTest, RefusesASecondStartAndTellsTheFirst) {
    QtSingleInstance instance;
    EXPECT_EQ(instance.socketPath(), folder.path() / ("mirlbeam-" + std::to_string(::getuid()) + "-:7"));
    int starts = 0;
    ASSERT_TRUE(instance.claim([&] { ++starts; }));

    for (int expected = 1; expected <= 2; ++expected) {
        EXPECT_EQ(probeResult(startProbe(false)), 1) << "a second start should end";
        EXPECT_TRUE(processEventsUntil([&] { return starts == expected; })) << "the first copy was not told";
    }

    // Once it lets go, the next start is the one copy, and this one may claim again after it.
    instance.release();
    EXPECT_EQ(probeResult(startProbe(false)), 0) << "a start after the release was refused";
    EXPECT_TRUE(instance.claim([&] { ++starts; }));
    EXPECT_EQ(probeResult(startProbe(false)), 1);
}

TEST_F(QtSingleInstanceTest, TakesOverTheSocketOfAKilledCopy) {
    pid_t holder = startProbe(true);
    ASSERT_GT(holder, 0);
    QtSingleInstance instance;
    ASSERT_TRUE(processEventsUntil([&] { return std::filesystem::exists(instance.socketPath()); }));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(std::filesystem::exists(instance.socketPath())) << "a killed copy should leave its socket";

    int starts = 0;
    ASSERT_TRUE(instance.claim([&] { ++starts; }));
    EXPECT_EQ(probeResult(startProbe(false)), 1);
    EXPECT_TRUE(processEventsUntil([&] { return starts == 1; }));
}

TEST_F(QtSingleInstanceTest, AllowsACopyPerDisplay) {
    QtSingleInstance instance;
    ASSERT_TRUE(instance.claim([] {}));
    test::ScopedVariable other("DISPLAY", ":8");
    EXPECT_EQ(probeResult(startProbe(false)), 0) << "a start on another display is a copy of its own";
}

}  // namespace
}  // namespace mirl::platform
