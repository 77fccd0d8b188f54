#include "tests/desktop/SecondHost.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace mirl::desktop {
namespace {

constexpr const char* hereSide = "mirl-here";
constexpr const char* thereSide = "mirl-there";

/// Runs a fixed command line in the shell and tells whether it succeeded; no outside text goes in.
bool sh(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

void write(const char* path, const char* text) {
    std::ofstream(path) << text;
}

/// Starts a daemon in the background of this process and returns its pid.
pid_t daemon(const std::vector<const char*>& argv) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const char* a : argv) args.push_back(const_cast<char*>(a));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

/// The second host's life, in the child: wait for the link, start its daemons, browse, report.
[[noreturn]] void secondHost(int ready, int go, int report, const std::string& type,
                             const std::vector<std::string>& expected, std::chrono::seconds patience) {
    auto fail = [&](const char* why) {
        ::write(report, why, std::strlen(why));
        ::_exit(1);
    };
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWUTS) != 0) fail("cannot make namespaces");
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    for (const char* where : {"/run", "/etc/avahi"})
        if (::mount("tmpfs", where, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
            fail("cannot mount a tmpfs");
    ::sethostname("second-host", 11);
    sh("mkdir -p /run/dbus /run/avahi-daemon /etc/avahi/services");
    write("/etc/avahi/avahi-daemon.conf", "[server]\nuse-ipv6=no\n[publish]\npublish-aaaa-on-ipv4=no\n");
    write(
        "/run/system-bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>system</type><listen>unix:path=/run/dbus/system_bus_socket</listen>"
        "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
        "<allow send_type=\"method_call\"/><allow send_type=\"signal\"/><allow send_type=\"method_return\"/>"
        "<allow send_type=\"error\"/><allow receive_type=\"method_call\"/><allow receive_type=\"signal\"/>"
        "<allow receive_type=\"method_return\"/><allow receive_type=\"error\"/></policy></busconfig>\n");
    sh("ip link set lo up");
    char byte = 1;
    if (::write(ready, &byte, 1) != 1 || ::read(go, &byte, 1) != 1) fail("the test went away");
    if (!sh(std::string("ip addr add 192.0.2.2/24 dev ") + thereSide) ||
        !sh(std::string("ip link set ") + thereSide + " up"))
        fail("cannot bring the link up");

    pid_t bus = daemon({"dbus-daemon", "--config-file=/run/system-bus.conf", "--nofork", "--nopidfile"});
    for (int i = 0; i < 50 && ::access("/run/dbus/system_bus_socket", F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pid_t avahi = daemon({"avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits"});

    std::string seen;
    auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        seen = output("avahi-browse -rpt " + type);
        bool all = true;
        for (const auto& text : expected) all = all && seen.find(text) != std::string::npos;
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (pid_t pid : {avahi, bus}) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    ::write(report, seen.data(), seen.size());
    ::_exit(0);
}

}  // namespace

std::string browseFromSecondHost(const std::string& type, const std::vector<std::string>& expected,
                                 std::chrono::seconds patience) {
    int ready[2], go[2], report[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0 || ::pipe(report) != 0) throw std::runtime_error("no pipes");
    pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        ::close(report[0]);
        secondHost(ready[1], go[0], report[1], type, expected, patience);
    }
    ::close(ready[1]);
    ::close(go[0]);
    ::close(report[1]);
    char byte = 0;
    bool joined = ::read(ready[0], &byte, 1) == 1 &&
                  sh(std::string("ip link add ") + hereSide + " type veth peer name " + thereSide) &&
                  sh(std::string("ip link set ") + thereSide + " netns " + std::to_string(child)) &&
                  sh(std::string("ip addr add 192.0.2.1/24 dev ") + hereSide) &&
                  sh(std::string("ip link set ") + hereSide + " up");
    byte = 1;
    if (joined) (void)::write(go[1], &byte, 1);
    ::close(go[1]);
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, std::size_t(n));
    ::close(report[0]);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    sh(std::string("ip link del ") + hereSide);
    if (!joined || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the second host failed: " + seen);
    return seen;
}

}  // namespace mirl::desktop
