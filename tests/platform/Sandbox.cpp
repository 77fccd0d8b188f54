/*
 * Runs a test body in a forked child with network, mount and host name namespaces of its own, and
 * brings the child's result back as an exit status that becomes a gtest result. Inside, a Sandbox
 * starts real daemons, waits until they answer and stops them when it is destroyed. A Neighbour
 * forks once more to play a second host, joined to the first by a virtual cable and kept in step
 * through two pipes. The daemons and the short commands go through one spawn function, and each
 * wait for a daemon has a time limit.
 */
#include "tests/platform/Sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/fakes/Files.h"

// Present in builds with the leak checker, which never runs by itself in a child that ends with _exit.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace mirl::test {
namespace {

using namespace std::chrono_literals;

// Both differ from 0 and 1, with which the child reports a passed or a failed body, so the parent
// can tell a missing privilege from a broken setup.
constexpr int skipStatus = 77;
constexpr int setupFailedStatus = 78;
constexpr const char* workFolder = "/run/mirl-sandbox";
constexpr const char* busSocket = "/run/dbus/system_bus_socket";
constexpr auto startLimit = 10s;
constexpr auto stopLimit = 5s;
constexpr auto pollInterval = 50ms;

/// Everyone may connect and own any name: the bus exists for one test, and only its processes see it.
constexpr const char* busConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

// IPv4 only, like the 192.0.2.x addresses that the links here are given.
constexpr const char* avahiConfig = R"([server]
use-ipv4=yes
use-ipv6=no
[wide-area]
enable-wide-area=no
[publish]
publish-aaaa-on-ipv4=no
publish-hinfo=no
publish-workstation=no
)";

// Looks through PATH first and then the usual system folders, since an ordinary PATH may lack the
// sbin ones. Empty entries are skipped. When nothing matches, the bare name is returned, and the
// failed exec then shows as exit status 127.
std::string programPath(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::stringstream folders(path + ":/usr/sbin:/sbin:/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        auto candidate = std::filesystem::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
}

/// Starts `command` with its output in `log` (or in `outputFd`). Everything is ready before the fork,
/// because the child of a threaded process may only make async-signal-safe calls until it execs.
pid_t spawn(const std::vector<std::string>& command, const std::string& log, int outputFd = -1) {
    std::string program = programPath(command.at(0));
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int in = ::open("/dev/null", O_RDONLY);
    // A pipe end passed in is close-on-exec, but the copy that dup2 makes on descriptor 1 is not,
    // so just that copy stays open in the program.
    int out = outputFd >= 0 ? outputFd : ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// Gives the raw wait status, to be read with WIFEXITED and its kin. Nothing means that the limit
// passed without the child being reaped, so the caller still has to kill it and wait for it. The
// child is looked at once even with a limit of zero.
std::optional<int> exitStatus(pid_t pid, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(pollInterval);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

void stop(pid_t& pid) {
    // To kill(), -1 means every process it may signal and 0 its own group, so a daemon that was
    // never started must not get that far. The reset to -1 below also makes a second stop do
    // nothing.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    if (!exitStatus(pid, stopLimit)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// Connects for real, because the socket's file can be there before the daemon listens on it. The
// path must stay the one in the <listen> line of the bus configuration.
bool busAccepts() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, busSocket, sizeof address.sun_path - 1);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

std::string logPath(const char* name) {
    return std::string(workFolder) + "/" + name + ".log";
}

}  // namespace

Sandbox::~Sandbox() {
    // Avahi is a client of the bus, so it goes first.
    stop(avahi_);
    stop(bus_);
}

// Both ends of the cable stay in this namespace. A veth end has a carrier only while its peer is
// up too, so mirl1 is brought up although it gets no address.
bool Sandbox::addNetwork() {
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"ip", "link", "set", "lo", "up"},
             {"ip", "link", "add", "mirl0", "type", "veth", "peer", "name", "mirl1"},
             {"ip", "address", "add", "192.0.2.1/24", "dev", "mirl0"},
             {"ip", "link", "set", "mirl1", "up"},
             {"ip", "link", "set", "mirl0", "up"}}) {
        if (!output(command)) {
            ADD_FAILURE() << "the sandbox's network: " << command.at(1) << " " << command.at(2) << " failed";
            return false;
        }
    }
    return true;
}

bool Sandbox::startSystemBus() {
    std::filesystem::create_directories("/run/dbus");
    std::string config = std::string(workFolder) + "/system-bus.conf";
    if (!test::writeFile(config, busConfig)) return false;
    // Because of --nofork the pid from spawn is the daemon itself. It is stored before the wait,
    // so the destructor stops the daemon even when it never answers.
    bus_ = spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--nosyslog"},
                 logPath("dbus-daemon"));
    if (eventually(busAccepts, startLimit)) return true;
    ADD_FAILURE() << "the system bus did not start:\n" << test::readFile(logPath("dbus-daemon"));
    return false;
}

bool Sandbox::startAvahi() {
    if (!test::writeFile("/etc/avahi/avahi-daemon.conf", avahiConfig)) return false;
    auto log = logPath("avahi-daemon");
    // The log is opened for appending, so after a restart the line from the earlier run would end
    // the wait below at once.
    std::filesystem::remove(log);
    avahi_ = spawn({"avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits", "--no-proc-title", "-f",
                    "/etc/avahi/avahi-daemon.conf"},
                   log);
    if (eventually([&] { return test::readFile(log).find("Server startup complete") != std::string::npos; },
                   startLimit))
        return true;
    ADD_FAILURE() << "avahi-daemon did not start:\n" << test::readFile(log);
    return false;
}

void Sandbox::stopAvahi() {
    stop(avahi_);
}

namespace {

/// The neighbour's side: its namespaces and folders, then its network once the sandbox has moved the
/// link in, then its daemons and body. Each step is reported by a byte on `report`.
[[noreturn]] void beNeighbour(int report, int go, const Neighbour::Body& there) {
    // A failed step sends 0 and ends the process, so the reader on the other side gets an answer
    // either way.
    auto step = [&](bool done) {
        char byte = done ? 1 : 0;
        if (::write(report, &byte, 1) != 1 || !done) ::_exit(1);
    };
    // The private /run gives this side a bus socket of its own at the same path, and the host name
    // keeps the two Avahi daemons apart.
    step(::unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWUTS) == 0 &&
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") == 0 &&
         ::mount("tmpfs", "/etc/avahi", "tmpfs", 0, "mode=0755") == 0 &&
         ::sethostname("mirl-neighbour", std::strlen("mirl-neighbour")) == 0 &&
         std::filesystem::create_directories(workFolder));
    char byte = 0;
    // The link mirl1 is moved in only after the first report. If the other side gives up, it
    // closes the pipe, the read returns 0 and the process ends.
    if (::read(go, &byte, 1) != 1) ::_exit(1);
    {
        Sandbox sandbox;
        step(output({"ip", "link", "set", "lo", "up"}) &&
             output({"ip", "address", "add", "192.0.2.2/24", "dev", "mirl1"}) &&
             output({"ip", "link", "set", "mirl1", "up"}) && sandbox.startSystemBus() &&
             sandbox.startAvahi());
        // Whatever the body returns lives until the pipe closes. Declared after the sandbox, it is
        // destroyed before the daemons stop.
        auto kept = there();
        step(true);
        // Until the sandbox closes its end.
        while (::read(go, &byte, 1) > 0) {
        }
    }
    ::_exit(0);
}

}  // namespace

Neighbour::Neighbour(const Body& there) {
    int report[2], go[2];
    // Close-on-exec keeps the daemons from inheriting the ends; an inherited write end would hide
    // the end of file that both sides rely on.
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipes for the neighbour";
        return;
    }
    std::fflush(stdout);
    child_ = ::fork();
    if (child_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(report[0]);
        ::close(go[1]);
        beNeighbour(report[1], go[0], there);
    }
    ::close(report[1]);
    ::close(go[0]);
    // This one pipe end does two jobs: a byte written to it says that the link is in place, and
    // closing it ends the neighbour.
    stop_ = go[1];
    char byte = 0;
    // The first byte must come before the link is moved, since until then the child's pid still
    // names the sandbox's own network namespace.
    bool ready = ::read(report[0], &byte, 1) == 1 && byte == 1 && output({"ip", "link", "set", "lo", "up"}) &&
                 output({"ip", "link", "add", "mirl0", "type", "veth", "peer", "name", "mirl1"}) &&
                 output({"ip", "link", "set", "mirl1", "netns", std::to_string(child_)}) &&
                 output({"ip", "address", "add", "192.0.2.1/24", "dev", "mirl0"}) &&
                 output({"ip", "link", "set", "mirl0", "up"});
    byte = 1;
    // After the go-ahead two more bytes are due, one for the network and daemons and one for the
    // body.
    up_ = ready && ::write(stop_, &byte, 1) == 1 && ::read(report[0], &byte, 1) == 1 && byte == 1 &&
          ::read(report[0], &byte, 1) == 1 && byte == 1;
    ::close(report[0]);
    if (!up_) ADD_FAILURE() << "the neighbour did not come up";
}

Neighbour::~Neighbour() {
    // Closing comes before waiting: the child leaves its read loop only at end of file, so the
    // other order would hang.
    if (stop_ >= 0) ::close(stop_);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
}

void inSandbox(const std::function<void(Sandbox&)>& body, std::chrono::seconds limit) {
    // The child flushes its own copy of these buffers before it exits, so text left in them now
    // would be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWUTS) != 0) ::_exit(skipStatus);
        // Private mounts first, so that nothing mounted here shows outside.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0 ||
            (std::filesystem::is_directory("/etc/avahi") &&
             ::mount("tmpfs", "/etc/avahi", "tmpfs", 0, "mode=0755") != 0) ||
            ::sethostname(sandboxHostName, std::strlen(sandboxHostName)) != 0 ||
            !std::filesystem::create_directories(workFolder)) {
            std::perror("sandbox");
            ::_exit(setupFailedStatus);
        }
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        {
            // The inner block stops the daemons before the leak check, and _exit would run no
            // destructor.
            Sandbox sandbox;
            body(sandbox);
        }
        // The pointer is null in builds without the leak checker. A leak has to be recorded before
        // HasFailure() picks the exit status.
        if (__lsan_do_recoverable_leak_check && __lsan_do_recoverable_leak_check() != 0)
            ADD_FAILURE() << "memory leaked in the sandbox";
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(testing::Test::HasFailure() ? 1 : 0);
    }
    ASSERT_GT(child, 0) << std::strerror(errno);
    auto status = exitStatus(child, limit);
    if (!status) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        FAIL() << "the sandbox did not finish within " << limit.count() << " s";
    }
    ASSERT_TRUE(WIFEXITED(*status)) << "the sandbox ended by signal " << WTERMSIG(*status);
    // This returns from the helper only, so whatever a test does after inSandbox still runs.
    if (WEXITSTATUS(*status) == skipStatus) GTEST_SKIP() << "no namespaces here; the test needs root";
    ASSERT_NE(WEXITSTATUS(*status), setupFailedStatus) << "the sandbox could not be set up";
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "the test failed in its sandbox (see above)";
}

// Success with no output gives an empty string, which still counts as a value, so callers can test
// the result just to learn whether the command exited with 0.
std::optional<std::string> output(const std::vector<std::string>& command) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
    pid_t pid = spawn(command, "/dev/null", pipe[1]);
    ::close(pipe[1]);
    std::string text;
    char buffer[4096];
    // The pipe is emptied before the wait, because a command that fills it would block and never
    // exit.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the clock, so it runs at least once and a success during the
    // last sleep still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pollInterval);
    }
    return true;
}

}  // namespace mirl::test
