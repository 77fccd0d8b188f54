// Whether an app gives a shell, on this machine's real processes: this test is the app, and the
// processes it starts hold a terminal's master side or not, as an editor's helper process does and
// as a terminal that a file manager opened does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "kit/base/UniqueFd.h"
#include "platform/linux/posix/PseudoTerminals.h"

namespace mirl::platform {
namespace {

/// A process of this test's, which runs `body` and then waits until it is ended.
class Helper {
  public:
    explicit Helper(const std::function<void()>& body) {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("no pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            body();
            char done = 1;
            (void)::write(ready[1], &done, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char done = 0;
        (void)::read(ready[0], &done, 1);
        ::close(ready[0]);
    }
    ~Helper() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

void openMaster() {
    // Kept open until the process ends.
    if (::posix_openpt(O_RDWR | O_NOCTTY) < 0) ::_exit(1);
}

TEST(ShellProbe, AnAppOrAHelperOfItsOwnThatHoldsATerminalGivesAShell) {
    auto none = [](std::int32_t) { return false; };
    EXPECT_FALSE(ShellProbe().givesShell(::getpid(), none)) << "an app with no terminal";
    EXPECT_FALSE(ShellProbe().givesShell(0, none));
    {
        UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY));
        ASSERT_TRUE(master);
        EXPECT_TRUE(ShellProbe().givesShell(::getpid(), none)) << "a terminal inside the app itself";
        EXPECT_TRUE(holdsPseudoTerminal(::getpid()));
    }
    {
        Helper quiet([] {});
        EXPECT_FALSE(ShellProbe().givesShell(::getpid(), none)) << "a helper without a terminal";
    }

    // A helper that holds one gives a shell, also one started by a helper; not when a process on the
    // way to it shows windows of its own: it is an app by itself then.
    Helper pane(openMaster);
    EXPECT_TRUE(ShellProbe().givesShell(::getpid(), none)) << "a helper's terminal";
    std::set<std::int32_t> apps{pane.pid()};
    auto isApp = [&](std::int32_t pid) { return apps.contains(pid); };
    EXPECT_FALSE(ShellProbe().givesShell(::getpid(), isApp)) << "a terminal app that the app opened";
}

TEST(ShellProbe, AHelperTwoStepsDownCountsUnlessAnAppLiesOnTheWay) {
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    // The launcher starts a holder and goes on waiting; the holder says its pid once it holds one.
    Helper launcher([&] {
        if (::fork() == 0) {
            openMaster();
            pid_t self = ::getpid();
            (void)::write(told[1], &self, sizeof self);
            for (;;) ::pause();
        }
    });
    pid_t holder = 0;
    ASSERT_EQ(::read(told[0], &holder, sizeof holder), ssize_t(sizeof holder));
    ::close(told[0]);
    ::close(told[1]);
    EXPECT_TRUE(ShellProbe().givesShell(::getpid(), [](std::int32_t) { return false; }));
    EXPECT_FALSE(
        ShellProbe().givesShell(::getpid(), [&](std::int32_t pid) { return pid == launcher.pid(); }));
    ::kill(holder, SIGKILL);
}

}  // namespace
}  // namespace mirl::platform
