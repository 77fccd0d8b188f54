#include "MirlbeamHost/terminal/TerminalSession.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string_view>
#include <vector>

#include "kit/base/SpawnSetup.h"
#include "kit/base/Text.h"

namespace mirl {

namespace {

std::error_code systemError(int code) {
    return {code == 0 ? EIO : code, std::generic_category()};
}

/// The shell's whole environment: nothing else of the program's own is passed on.
std::vector<std::string> shellEnvironment(const TerminalLaunch& launch) {
    std::vector<std::string> variables{
        "HOME=" + launch.home,
        "USER=" + launch.user,
        "LOGNAME=" + launch.user,
        "SHELL=" + launch.shell,
        "TERM=xterm-256color",
        "COLORTERM=truecolor",
        "TERM_PROGRAM=Mirlbeam",
        "LANG=" + launch.lang.value_or("en_US.UTF-8"),
        "PATH=/usr/bin:/bin:/usr/sbin:/sbin",
    };
    if (launch.tmpdir) variables.push_back("TMPDIR=" + *launch.tmpdir);
    if (launch.sshAuthSock) variables.push_back("SSH_AUTH_SOCK=" + *launch.sshAuthSock);
    return variables;
}

/// A descriptor that becomes readable when the process has exited. The C library's own wrapper is
/// declared without C linkage in this release, so the call is made directly.
int exitDescriptor(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

TerminalSession::TerminalSession(std::uint32_t terminal, std::string device, Queue& queue,
                                 TerminalLaunch launch)
    : id(terminal), owner(std::move(device)), queue_(queue), launch_(std::move(launch)) {}

TerminalSession::~TerminalSession() {
    if (pid_ < 1) return;
    ::killpg(pid_, SIGKILL);
    if (waitForExit(std::chrono::steady_clock::now() + reapPatience)) ::waitpid(pid_, nullptr, 0);
}

bool TerminalSession::waitForExit(TimePoint until) const {
    if (pid_ < 1 || !exitFd_) return true;
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd exit{exitFd_.get(), POLLIN, 0};
        int ready = ::poll(&exit, 1, int(std::max<std::int64_t>(left.count(), 0)));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

std::expected<void, std::error_code> TerminalSession::start(std::uint16_t columns, std::uint16_t rows) {
    MIRL_ASSERT_ON(queue_);
    winsize size{rows, columns, 0, 0};
    char name[128] = {};
    int masterFd = -1;
    int slaveFd = -1;
    if (::openpty(&masterFd, &slaveFd, name, nullptr, &size) != 0) return std::unexpected(systemError(errno));
    UniqueFd master(masterFd);
    UniqueFd slave(slaveFd);
    (void)::fcntl(master.get(), F_SETFL, O_NONBLOCK);
    (void)::fcntl(master.get(), F_SETFD, FD_CLOEXEC);
    if (!launch_.executable) return std::unexpected(systemError(ENOTSUP));

    // The child opens the terminal as 0, 1 and 2 in a session of its own, and keeps nothing else.
    SpawnSetup setup(POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&setup.actions, 0, name, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, 0, 1);
    posix_spawn_file_actions_adddup2(&setup.actions, 0, 2);
    posix_spawn_file_actions_addchdir_np(&setup.actions, launch_.home.c_str());
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    auto environment = shellEnvironment(launch_);
    std::vector<std::string> arguments{*launch_.executable, terminalChildOption, launch_.shell};
    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    pid_t child = 0;
    if (int failed = ::posix_spawn(&child, launch_.executable->c_str(), &setup.actions, &setup.attributes,
                                   argv.data(), envp.data());
        failed != 0)
        return std::unexpected(systemError(failed));

    UniqueFd exit(exitDescriptor(child));
    if (!exit) {
        auto error = systemError(errno);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return std::unexpected(error);
    }
    pid_ = child;
    master_ = std::move(master);
    exitFd_ = std::move(exit);
    source_ = queue_.watchReadable(master_.get(), lifetime_([this] { readAvailable(); }));
    exitSource_ = queue_.watchReadable(exitFd_.get(), lifetime_([this] { processExited(); }));
    return {};
}

void TerminalSession::readAvailable() {
    MIRL_ASSERT_ON(queue_);
    if (!source_) return;
    chunk_.resize(readSize);
    bool delivered = false;
    ssize_t got = 0;
    int error = 0;
    for (int reads = 0; reads < readsPerEvent; ++reads) {
        got = ::read(master_.get(), chunk_.data(), chunk_.size());
        error = errno;
        if (got <= 0) break;
        output_.append(ByteView(chunk_.data(), std::size_t(got)));
        delivered = true;
    }
    // When every read delivered, the rest is reported again. Otherwise the far side may have closed:
    // on this system that reads as an error rather than an end.
    if (got == 0 || (got < 0 && error != EAGAIN && error != EINTR)) endReading();
    output_.trim();
    if (delivered && onOutput) onOutput();
}

void TerminalSession::processExited() {
    MIRL_ASSERT_ON(queue_);
    if (source_) readAvailable();
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    exitSource_.reset();
    exitFd_.reset();
    endReading();
    // The service may forget this session in its handler; nothing is touched after it.
    if (onExit) onExit();
}

void TerminalSession::endReading() {
    source_.reset();
    master_.reset();
}

void TerminalSession::writePending() {
    MIRL_ASSERT_ON(queue_);
    while (!pendingInput.empty()) {
        if (!source_) return;
        auto piece = std::min(writePiece, pendingInput.size());
        auto wrote = ::write(master_.get(), pendingInput.data(), piece);
        if (wrote > 0) {
            pendingInput.erase(pendingInput.begin(), pendingInput.begin() + wrote);
            continue;
        }
        if (errno == EAGAIN || errno == EINTR) {
            // One retry at a time: input typed meanwhile waits in the same queue of bytes.
            if (writeRetrying_) return;
            writeRetrying_ = true;
            queue_.after(writeRetry, lifetime_([this] {
                             writeRetrying_ = false;
                             writePending();
                         }));
            return;
        }
        pendingInput.clear();
        return;
    }
}

void TerminalSession::resize(std::uint16_t columns, std::uint16_t rows) {
    MIRL_ASSERT_ON(queue_);
    if (!source_) return;
    winsize size{rows, columns, 0, 0};
    (void)::ioctl(master_.get(), TIOCSWINSZ, &size);
}

std::string TerminalSession::title() const {
    MIRL_ASSERT_ON(queue_);
    int group = source_ ? ::tcgetpgrp(master_.get()) : pid_;
    if (group > 0) {
        std::ifstream comm("/proc/" + std::to_string(group) + "/comm");
        std::string name;
        if (std::getline(comm, name) && !name.empty()) return validUtf8(name);
    }
    return "shell";
}

void TerminalSession::close() {
    MIRL_ASSERT_ON(queue_);
    if (pid_ < 1) return;
    // A descriptor that was closed is never asked again: its number may be another terminal's now.
    if (master_)
        if (int foreground = ::tcgetpgrp(master_.get()); foreground > 0 && foreground != pid_)
            ::killpg(foreground, SIGHUP);
    ::killpg(pid_, SIGHUP);
    // Until the exit is collected the pid cannot be anyone else's.
    queue_.after(killDelay, lifetime_([this, shell = pid_] {
                     if (pid_ == shell) ::killpg(shell, SIGKILL);
                 }));
    endReading();
}

}  // namespace mirl
