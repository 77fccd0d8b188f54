/*
 * Forks a shell script into fresh namespaces, joins it to this side with a veth pair, and runs
 * commands there by prefixing them with `nsenter`. Start-up is a handshake over two pipes: the
 * child reports that its namespaces exist, the parent moves one veth end in and answers, and the
 * child reports again once its daemons run. The pipe to the child then stays open as its lifeline,
 * since closing it is what tells the script to stop. The process id kept from the fork serves
 * every later step: moving the veth, entering the namespaces and reaping.
 */
#include "tests/desktop/SecondHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace mirl::desktop {
namespace {

using namespace std::chrono_literals;

// The name is fixed, so only one second host can exist at a time in a network namespace.
constexpr const char* hereSide = "mirl-here";
// Counted afresh by each `awaitLine` call, not once for the whole start.
constexpr auto startPatience = 15s;

/// The other host's life, as the first process of its namespaces: its own /run and Avahi settings and
/// name, then its end of the link once the test has put it there, its daemons, and at the end of the
/// test (the pipe on its standard input closes) their end.
constexpr const char* script = R"(set -e
mount -t tmpfs -o mode=0755 tmpfs /run
mount -t tmpfs -o mode=0755 tmpfs /etc/avahi
hostname "$1"
mkdir -p /run/dbus /run/avahi-daemon /etc/avahi/services
printf '[server]\nuse-ipv6=no\n[publish]\npublish-aaaa-on-ipv4=no\n' > /etc/avahi/avahi-daemon.conf
printf '%s' "$2" > /run/system-bus.conf
ip link set lo up
echo namespaces
read -r line
ip addr add 192.0.2.2/24 dev mirl-there
ip link set mirl-there up
dbus-daemon --config-file=/run/system-bus.conf --nofork --nopidfile </dev/null >/run/bus.log 2>&1 &
bus=$!
tries=0
until [ -S /run/dbus/system_bus_socket ]; do tries=$((tries + 1)); [ $tries -lt 250 ]; sleep 0.02; done
avahi-daemon --no-drop-root --no-chroot --no-rlimits </dev/null >/run/avahi.log 2>&1 &
avahi=$!
tries=0
until grep -q "Server startup complete" /run/avahi.log; do tries=$((tries + 1)); [ $tries -lt 250 ]; sleep 0.04; done
echo up
read -r line || true
kill $avahi $bus
wait
)";

constexpr const char* systemBusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
    "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig><type>system</type><listen>unix:path=/run/dbus/system_bus_socket</listen>"
    "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
    "<allow send_type=\"method_call\"/><allow send_type=\"signal\"/><allow send_type=\"method_return\"/>"
    "<allow send_type=\"error\"/><allow receive_type=\"method_call\"/><allow receive_type=\"signal\"/>"
    "<allow receive_type=\"method_return\"/><allow receive_type=\"error\"/></policy></busconfig>\n";

/// Runs a fixed command line in the shell and tells whether it succeeded; no outside text goes in.
bool sh(const std::string& command) {
    // `system` returns a wait status, which is 0 only when the shell ran and exited with 0.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns whatever reached standard output even if the command failed; empty also when no pipe
// could be opened.
std::string printed(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

/// Reads up to the end of `expected` from the child's report, giving up after `patience`; everything
/// read so far, for the message, when it does not come.
bool awaitLine(int fd, const std::string& expected, std::string& seen) {
    auto until = std::chrono::steady_clock::now() + startPatience;
    while (seen.find(expected + "\n") == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) return false;
        pollfd ready{fd, POLLIN, 0};
        // The short poll brings the loop back to the deadline check at least every 50 ms while the
        // child is silent.
        if (::poll(&ready, 1, 50) <= 0) continue;
        char buffer[512];
        auto n = ::read(fd, buffer, sizeof buffer);
        // End of file means the script has exited (`set -e` ends it at a failed step), so the wait
        // stops early.
        if (n <= 0) return false;
        seen.append(buffer, std::size_t(n));
    }
    return true;
}

}  // namespace

// Close-on-exec keeps the pipe ends out of other programs started here: a stray copy of the
// writing end would hide the end of file that stops the script. `dup2` clears the flag on the
// child's descriptors 0 to 2.
SecondHost::SecondHost(std::string hostName) : hostName_(std::move(hostName)) {
    int go[2], report[2];
    if (::pipe2(go, O_CLOEXEC) != 0) throw std::runtime_error("no pipes");
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(go[0]);
        ::close(go[1]);
        throw std::runtime_error("no pipes");
    }
    // `unshare` without `--fork` becomes the shell in the same process, so `child_` is also the
    // process whose namespaces `ip` and `nsenter` address.
    child_ = ::fork();
    if (child_ == 0) {
        ::dup2(go[0], 0);
        ::dup2(report[1], 1);
        ::dup2(report[1], 2);
        ::execlp("unshare", "unshare", "--net", "--mount", "--uts", "sh", "-c", script, "sh",
                 hostName_.c_str(), systemBusConfig, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(go[0]);
    ::close(report[1]);
    keepAlive_ = go[1];
    std::string seen;
    // Each step needs the one before: the veth end can move only once the namespaces exist, and
    // the script configures it only after reading "go".
    bool up = child_ > 0 && awaitLine(report[0], "namespaces", seen) &&
              sh(std::string("ip link add ") + hereSide + " type veth peer name mirl-there") &&
              sh("ip link set mirl-there netns " + std::to_string(child_)) &&
              sh(std::string("ip addr add ") + hereAddress + "/24 dev " + hereSide) &&
              sh(std::string("ip link set ") + hereSide + " up") && ::write(keepAlive_, "go\n", 3) == 3 &&
              awaitLine(report[0], "up", seen);
    ::close(report[0]);
    // A constructor that throws gets no destructor call, so the cleanup happens here.
    if (!up) {
        end();
        throw std::runtime_error("the second host did not start: " + seen);
    }
}

SecondHost::~SecondHost() {
    end();
}

// Closing the pipe comes first, as the script waits on it before killing its daemons. It then has
// about 2 s (100 tries, 20 ms apart) before SIGKILL. The reset members make a second call
// harmless.
void SecondHost::end() {
    if (keepAlive_ >= 0) ::close(keepAlive_);
    keepAlive_ = -1;
    if (child_ > 0) {
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = ::waitpid(child_, &status, WNOHANG) == child_;
            if (!ended) std::this_thread::sleep_for(20ms);
        }
        if (!ended) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, &status, 0);
        }
    }
    child_ = -1;
    // The result is ignored because the pair may never have been made, or may have gone with the
    // child's namespace.
    sh(std::string("ip link del ") + hereSide);
}

std::vector<std::string> SecondHost::enter() const {
    return {"nsenter", "--target", std::to_string(child_), "--net", "--mount", "--uts", "--wd=."};
}

// The command is wrapped in single quotes, so it must contain none. For child 4242, "hostname"
// becomes `nsenter --target 4242 --net --mount --uts --wd=. sh -c 'hostname'`.
std::string SecondHost::output(const std::string& command) const {
    std::string line;
    for (const auto& word : enter()) line += word + " ";
    return printed(line + "sh -c '" + command + "'");
}

void SecondHost::cut() {
    if (!sh(std::string("ip link set ") + hereSide + " down"))
        throw std::runtime_error("cannot cut the link");
}

// The IPv4 address stays on the interface while it is down, so raising it is enough.
void SecondHost::restore() {
    if (!sh(std::string("ip link set ") + hereSide + " up"))
        throw std::runtime_error("cannot restore the link");
}

// All texts must appear in the output of one run. The deadline is checked between runs, so a slow
// run can overstep it, and a time-out looks like success: the caller must search the result
// itself.
std::string browseUntil(const std::function<std::string(const std::string&)>& run, const std::string& type,
                        const std::vector<std::string>& expected, std::chrono::seconds patience) {
    std::string seen;
    auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        seen = run("avahi-browse -rpt " + type);
        bool all = true;
        for (const auto& text : expected) all = all && seen.find(text) != std::string::npos;
        if (all) break;
        std::this_thread::sleep_for(300ms);
    }
    return seen;
}

std::string browseFromSecondHost(const std::string& type, const std::vector<std::string>& expected,
                                 std::chrono::seconds patience) {
    SecondHost other;
    return browseUntil([&](const std::string& command) { return other.output(command); }, type, expected,
                       patience);
}

}  // namespace mirl::desktop
