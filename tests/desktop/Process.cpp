/*
 * Starts programs with posix_spawnp, watches them until they end and reads back what they printed.
 * The constructor prepares the child's whole setup before the spawn; afterwards `reap` alone
 * collects the exit status, and `running`, `wait`, `signal` and `stop` go through it. For a
 * service that reports when it is ready, a `Pipe`'s writing end goes to the constructor first, and
 * `readLine` then waits at the other end.
 */
#include "tests/desktop/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "kit/base/SpawnSetup.h"

namespace mirl::desktop {

std::string ExitStatus::text() const {
    return signal != 0 ? "signal " + std::to_string(signal) : "exit " + std::to_string(code);
}

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

}  // namespace

Process::Process(const Argv& argv, const Environment& environment, std::filesystem::path log,
                 const std::filesystem::path& directory, std::optional<int> passed)
    : log_(std::move(log)) {
    if (argv.empty()) throw std::runtime_error("no program to start");
    name_ = std::filesystem::path(argv[0]).filename().string();

    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // `env` points into these strings, so all of them are built before the first pointer is taken:
    // a growing vector moves its strings.
    std::vector<std::string> pairs;
    for (const auto& [key, value] : environment) pairs.push_back(key + "=" + value);
    std::vector<char*> env;
    for (auto& pair : pairs) env.push_back(pair.data());
    env.push_back(nullptr);

    // Its own process group; every signal at its default and none blocked, whatever the test set.
    SpawnSetup setup(POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own pid, which is why `-pid_` reaches the
    // whole group later.
    posix_spawnattr_setpgroup(&setup.attributes, 0);

    const std::string logPath = log_.string(), directoryPath = directory.string();
    // The child carries out these actions in the order they are added. The log opens before the
    // change of directory, so a relative log path counts from our directory, as it does in
    // `output`. Descriptor 3 is filled before everything above it is closed.
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
    // dup2 onto itself would keep close-on-exec set, so a descriptor that is 3 already moves first.
    int moved = -1;
    if (passed == 3) passed = moved = ::fcntl(3, F_DUPFD_CLOEXEC, 10);
    if (passed) posix_spawn_file_actions_adddup2(&setup.actions, *passed, 3);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, passed ? 4 : 3);
    posix_spawn_file_actions_addchdir_np(&setup.actions, directoryPath.c_str());

    // Returns the error number instead of setting errno. The PATH it searches is ours, not the one
    // in `environment`.
    int error = posix_spawnp(&pid_, args[0], &setup.actions, &setup.attributes, args.data(), env.data());
    if (moved >= 0) ::close(moved);
    if (error != 0) fail("cannot start " + argv[0], error);
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

Process::~Process() {
    if (running()) stop();
    if (pidfd_ >= 0) ::close(pidfd_);
}

std::string Process::output() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Process::reap(int options) {
    // Once reaped, the pid may be given to another process, so a stored status ends the matter
    // without another waitpid. An exit with 3 is stored as {3, 0}, an end by signal 9 as {137, 9}.
    if (status_) return true;
    int raw = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &raw, options);
    } while (got < 0 && errno == EINTR);
    if (got != pid_) return false;
    if (WIFSIGNALED(raw))
        status_ = ExitStatus{128 + WTERMSIG(raw), WTERMSIG(raw)};
    else
        status_ = ExitStatus{WEXITSTATUS(raw), 0};
    return true;
}

bool Process::running() {
    return !reap(WNOHANG);
}

std::optional<ExitStatus> Process::wait(Duration timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reap(WNOHANG)) {
        // The cast drops fractions: 2.7 ms left becomes 2, and the 1 added below makes poll wait 3
        // instead of waking early. A timeout of zero still gets one try at reaping.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left <= 0ms) return std::nullopt;
        if (pidfd_ >= 0) {
            pollfd ready{pidfd_, POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(left.count()) + 1);
        } else {
            std::this_thread::sleep_for(std::min<Duration>(left, 5ms));
        }
    }
    return status_;
}

void Process::signal(int signal) {
    if (running()) ::kill(-pid_, signal);
}

ExitStatus Process::stop(Duration grace) {
    if (running()) {
        ::kill(-pid_, SIGTERM);
        if (!wait(grace)) {
            ::kill(-pid_, SIGKILL);
            wait(10s);
        }
        // What it started and left behind. Their group keeps its id from being reused until they end.
        ::kill(-pid_, SIGKILL);
    }
    // The fallback serves when even SIGKILL brought no status within the ten seconds above.
    return status_.value_or(ExitStatus{128 + SIGKILL, SIGKILL});
}

ExitStatus runToEnd(const Argv& argv, const Environment& environment, const std::filesystem::path& log,
                    const std::filesystem::path& directory, Duration timeout) {
    Process process(argv, environment, log, directory);
    if (auto status = process.wait(timeout)) return *status;
    process.stop(0s);
    throw std::runtime_error(argv[0] + " did not finish in time:\n" + process.output());
}

std::string tail(const std::string& text, std::size_t lines) {
    std::size_t at = text.size();
    // The extra pass is spent on the newline that ends the text: for "a\nb\nc\n" and one line, the
    // searches stop at 5 and then 3, which leaves "c\n".
    for (std::size_t n = 0; n <= lines && at > 0; ++n) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

Pipe::Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    read = ends[0];
    write = ends[1];
}

void Pipe::closeRead() {
    if (read >= 0) ::close(read);
    read = -1;
}

void Pipe::closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
}

std::string readLine(Pipe& pipe, Process& service, const std::string& what, Duration timeout) {
    // While we hold a writing end ourselves, read would never report the end of the pipe if the
    // service dies. The service must already be started, as it needs its own copy.
    pipe.closeWrite();
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (line.find('\n') == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error(what + " said nothing in time:\n" + tail(service.output()));
        pollfd ready{pipe.read, POLLIN, 0};
        if (::poll(&ready, 1, 10) <= 0) continue;
        char buffer[256];
        auto n = ::read(pipe.read, buffer, sizeof buffer);
        if (n <= 0) {
            // The pipe can close slightly before the process can be reaped; this short wait lets
            // the message say which of the two happened.
            service.wait(200ms);
            throw std::runtime_error(what + " ended before it was ready (" +
                                     (service.running() ? std::string("running") : "ended") + "):\n" +
                                     tail(service.output()));
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

}  // namespace mirl::desktop
