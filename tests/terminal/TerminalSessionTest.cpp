// Sessions on real pseudo-terminals with real shells, on a manual queue: the descriptors are real,
// the clock is the test's.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>

#include "MirlbeamHost/terminal/TerminalSession.h"
#include "tests/fakes/ManualQueue.h"
#include "tests/terminal/Shells.h"

namespace mirl {
namespace {

using test::contains;

class TerminalSessionTest : public ::testing::Test {
  protected:
    /// No shell outlives its test.
    void TearDown() override {
        for (auto& session : sessions) session->close();
        queue.advance(TerminalSession::killDelay);
        for (auto& session : sessions) {
            if (session->pid() > 0) {
                EXPECT_TRUE(ended(*session));
            }
        }
    }

    TerminalSession* open(std::string shell = "/bin/sh", std::uint16_t columns = 80,
                          std::uint16_t rows = 24) {
        auto session = std::make_unique<TerminalSession>(++ids, "phone-1", queue,
                                                         test::launchIn(home.path(), std::move(shell)));
        auto started = session->start(columns, rows);
        EXPECT_TRUE(started) << (started ? "" : started.error().message());
        auto* raw = session.get();
        session->onExit = [this, raw] { ++exits[raw]; };
        sessions.push_back(std::move(session));
        return raw;
    }
    /// Waits until the shell itself runs in the terminal's first process. The name changes a moment
    /// before the new program's arguments and environment are in place.
    bool running(const TerminalSession& session, const std::string& name) {
        return queue.waitFor([&] {
            return test::processName(session.pid()) == name &&
                   !test::procList(session.pid(), "environ").empty();
        });
    }
    void type(TerminalSession& session, std::string_view text) {
        auto bytes = asBytes(text);
        session.pendingInput.insert(session.pendingInput.end(), bytes.begin(), bytes.end());
        session.writePending();
    }
    std::string all(const TerminalSession& session) {
        auto bytes = session.read(session.output().start(), OutputWindow::limit);
        return std::string(asText(bytes));
    }
    bool printed(const TerminalSession& session, std::string_view needle) {
        return queue.waitFor([&] { return all(session).find(needle) != std::string::npos; });
    }
    bool ended(TerminalSession& session) {
        return queue.waitFor([&] { return exits[&session] > 0; });
    }

    test::TempFolder home;
    test::ManualQueue queue;
    std::uint32_t ids = 0;
    std::map<const TerminalSession*, int> exits;
    std::vector<std::unique_ptr<TerminalSession>> sessions;
};

TEST_F(TerminalSessionTest, TheShellIsALoginShellWithExactlyItsOwnEnvironmentAndTheTerminalAlone) {
    // A "shell" that opens nothing of its own shows exactly what it was given.
    auto session = open("/bin/cat");
    ASSERT_TRUE(running(*session, "cat"));
    int pid = session->pid();

    EXPECT_EQ(test::procList(pid, "cmdline"), std::vector<std::string>{"-cat"});
    auto environment = test::procList(pid, "environ");
    std::ranges::sort(environment);
    auto launch = test::launchIn(home.path());
    std::vector<std::string> expected{"HOME=" + home.path().string(),
                                      "USER=" + launch.user,
                                      "LOGNAME=" + launch.user,
                                      "SHELL=/bin/cat",
                                      "TERM=xterm-256color",
                                      "COLORTERM=truecolor",
                                      "TERM_PROGRAM=Mirlbeam",
                                      "LANG=" + launch.lang.value_or("en_US.UTF-8"),
                                      "PATH=/usr/bin:/bin:/usr/sbin:/sbin"};
    if (launch.tmpdir) expected.push_back("TMPDIR=" + *launch.tmpdir);
    if (launch.sshAuthSock) expected.push_back("SSH_AUTH_SOCK=" + *launch.sshAuthSock);
    std::ranges::sort(expected);
    EXPECT_EQ(environment, expected);

    EXPECT_EQ(test::openDescriptors(pid), (std::set<int>{0, 1, 2}));
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd"), home.path());
    EXPECT_EQ(::getsid(pid), pid) << "the shell leads a session of its own";
    EXPECT_NE(test::controllingTerminal(pid), 0) << "the terminal is the shell's controlling one";
    type(*session, "echoed\n");
    EXPECT_TRUE(printed(*session, "echoed\r\necho"));
}

TEST_F(TerminalSessionTest, JobControlInterruptsTheForegroundJobAndTheSizeFollowsAResize) {
    auto session = open("/bin/bash");
    ASSERT_TRUE(running(*session, "bash"));
    type(*session, "stty size\n");
    EXPECT_TRUE(printed(*session, "24 80"));

    session->resize(132, 40);
    type(*session, "stty size\n");
    EXPECT_TRUE(printed(*session, "40 132"));

    type(*session, "sleep 100\n");
    EXPECT_TRUE(queue.waitFor([&] { return session->title() == "sleep"; })) << session->title();
    type(*session, "\x03");
    EXPECT_TRUE(queue.waitFor([&] { return session->title() == "bash"; })) << session->title();
}

TEST_F(TerminalSessionTest, AShellThatIgnoresTheHangUpIsKilledThreeSecondsLater) {
    auto session = open();
    ASSERT_TRUE(running(*session, "sh"));
    // Ignoring the hang-up, and not reading the terminal either.
    type(*session, "trap '' HUP; echo ready; exec sleep 1000\n");
    ASSERT_TRUE(printed(*session, "ready\r\n"));
    // The hang-up comes once the shell is the sleep: before its exec, an interactive shell may still
    // end by itself on a terminal that hangs up.
    ASSERT_TRUE(queue.waitFor([&] { return session->title() == "sleep"; })) << session->title();

    session->close();
    EXPECT_FALSE(session->isReading());
    queue.advance(TerminalSession::killDelay - 1ms);
    EXPECT_FALSE(queue.waitFor([&] { return exits[session] > 0; }, 300ms)) << "still there";
    queue.advance(1ms);
    EXPECT_TRUE(ended(*session));
    EXPECT_EQ(session->pid(), 0);
    EXPECT_EQ(session->title(), "shell");
    session->close();  // after the exit: nothing to hang up
    EXPECT_EQ(queue.pending(), 0u);
}

TEST_F(TerminalSessionTest, ASessionThatGoesTakesItsShellWithItWhetherHungUpOrNot) {
    // What the program's end leaves: no queue to run the later kill.
    auto stubborn = open();
    auto untouched = open();
    ASSERT_TRUE(running(*stubborn, "sh"));
    ASSERT_TRUE(running(*untouched, "sh"));
    type(*stubborn, "trap '' HUP; echo ready; exec sleep 1000\n");
    ASSERT_TRUE(printed(*stubborn, "ready\r\n"));
    stubborn->close();
    std::vector<int> pids{stubborn->pid(), untouched->pid()};

    sessions.clear();
    for (int pid : pids) EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid))) << pid;
    EXPECT_EQ(test::zombieChildren(), 0);
}

TEST_F(TerminalSessionTest, HangingUpAgainNeverReachesTheTerminalThatTookOverTheDescriptorNumber) {
    auto first = open();
    ASSERT_TRUE(running(*first, "sh"));
    type(*first, "trap '' HUP; echo ready; exec sleep 1000\n");
    ASSERT_TRUE(printed(*first, "ready\r\n"));
    first->close();

    // The next terminal is handed the lowest free descriptors, the first one's among them.
    auto second = open("/bin/bash");
    ASSERT_TRUE(running(*second, "bash"));
    type(*second, "sleep 100\n");
    ASSERT_TRUE(queue.waitFor([&] { return second->title() == "sleep"; }));

    first->close();
    EXPECT_FALSE(queue.waitFor([&] { return second->title() != "sleep"; }, 500ms))
        << "the second terminal's job was hung up";
    second->close();
    queue.advance(TerminalSession::killDelay);
    EXPECT_TRUE(ended(*first));
    EXPECT_TRUE(ended(*second));
}

TEST_F(TerminalSessionTest, AShellThatEndsByItselfLeavesItsLastOutputAndEndsTheSession) {
    auto session = open();
    int outputs = 0;
    session->onOutput = [&] { ++outputs; };
    ASSERT_TRUE(running(*session, "sh"));
    type(*session, "echo goodbye; exit\n");
    EXPECT_TRUE(ended(*session));
    EXPECT_GT(outputs, 0);
    EXPECT_NE(all(*session).find("goodbye\r\n"), std::string::npos);
    EXPECT_FALSE(session->isReading());

    type(*session, "lost\n");  // nobody reads any more: the input stays where it is
    EXPECT_EQ(session->pendingInput.size(), 5u);
}

TEST_F(TerminalSessionTest, AFailedStartLeavesNoDescriptorOpen) {
    auto before = test::openDescriptors(::getpid());
    struct Case {
        std::optional<std::string> executable;
        int error;
    };
    for (const auto& [executable, error] :
         {Case{std::nullopt, ENOTSUP}, Case{"/nonexistent/mirlbeam", ENOENT}}) {
        auto launch = test::launchIn(home.path());
        launch.executable = executable;
        TerminalSession session(1, "phone-1", queue, launch);
        auto started = session.start(80, 24);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().value(), error);
        EXPECT_EQ(session.pid(), 0);
    }
    EXPECT_EQ(test::openDescriptors(::getpid()), before);
}

TEST_F(TerminalSessionTest, AShellThatCannotBeStartedEndsTheSession) {
    auto session = open("/nonexistent/shell");
    int pid = session->pid();
    EXPECT_TRUE(ended(*session));
    EXPECT_EQ(session->pid(), 0);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "collected";
}

TEST_F(TerminalSessionTest, InputForAShellThatDoesNotReadWaitsAndIsWrittenOnceThereIsRoom) {
    auto session = open();
    ASSERT_TRUE(running(*session, "sh"));
    // The terminal stops taking input once its line is full; the rest waits in the session.
    type(*session, "stty -icanon; sleep 1000; cat > received\n");
    ASSERT_TRUE(queue.waitFor([&] { return session->title() == "sleep"; }));
    std::string block(200'000, 'z');
    type(*session, block);
    EXPECT_FALSE(session->pendingInput.empty());
    EXPECT_EQ(queue.pending(), 1u) << "one retry is waiting";
    type(*session, "more");
    EXPECT_EQ(queue.pending(), 1u) << "still one";

    queue.advance(TerminalSession::writeRetry);
    EXPECT_FALSE(session->pendingInput.empty());
    EXPECT_EQ(queue.pending(), 1u) << "and again after the wait";
    session->close();
    queue.advance(TerminalSession::killDelay);
    EXPECT_TRUE(ended(*session));
}

}  // namespace
}  // namespace mirl
