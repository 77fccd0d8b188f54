// The desktop's system bus, with Avahi and the login manager's stand-in on it.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/desktop/DesktopParts.h"

namespace mirl::desktop {

namespace {

namespace fs = std::filesystem;

// The socket path here lies in the fresh /run that startSystemBus mounts, so clients that use the
// system bus's usual address reach this bus.
constexpr std::string_view systemBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <!-- Everything is allowed: mock services of the tests own whatever names they stand in for. -->
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
)";

constexpr const char* loginName = "org.freedesktop.login1";

// Keeps Avahi to IPv4 alone: no IPv6 sockets, and no IPv6 addresses announced over IPv4.
constexpr std::string_view avahiConfig = "[server]\nuse-ipv6=no\n[publish]\npublish-aaaa-on-ipv4=no\n";

}  // namespace

// Needs the right to mount, and so a mount namespace of the test's own. It runs before the X
// server and the session bus are started. A throw partway is fine, as the constructor then calls
// stopAll, which undoes what was done so far.
void TestDesktop::startSystemBus() {
    for (const char* where : {"/run", "/etc/avahi"}) {
        if (::mount("tmpfs", where, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
            throw std::runtime_error(std::string("cannot mount a tmpfs on ") + where + ": " +
                                     std::strerror(errno));
        // Noted straight after each mount succeeds, so that stopAll unmounts the first one even
        // when the second fails.
        mounts_.emplace_back(where);
    }
    // The new mounts hide whatever /run and /etc/avahi held before, so the folders that the
    // daemons expect have to be made again.
    fs::create_directories("/run/dbus");
    fs::create_directories("/run/avahi-daemon");
    fs::create_directories("/etc/avahi/services");
    mustWrite("/etc/avahi/avahi-daemon.conf", avahiConfig);
    mustWrite(folder_ / "system-bus.conf", systemBusConfig);

    // Loopback carries no multicast by default, and Avahi ignores an interface without it.
    auto multicast = run({"ip", "link", "set", "lo", "multicast", "on"});
    if (!multicast.succeeded())
        throw std::runtime_error("cannot turn on multicast on lo: " + multicast.text());
    {
        // The bus prints its address on descriptor 3, the pipe's write end, once it listens. The
        // line is read just to wait for that moment; its text is dropped, since the configuration
        // fixes the address.
        Pipe address;
        auto& bus = startService({"dbus-daemon", "--config-file=" + (folder_ / "system-bus.conf").string(),
                                  "--nofork", "--nopidfile", "--print-address=3"},
                                 address.write);
        readLine(address, bus, "the system bus", 5s);
    }
    // Waited for at the end of the start, as it takes the longest (it probes for its host name).
    avahi_ = &startService({"avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits"});
    // The mock connects to the system bus as it starts, so this has to come after the bus has
    // answered.
    if (options_.withLogin) startLogin();
}

void TestDesktop::startLogin() {
    // The mock's module comes with the system's own Python, which another one on PATH may lack.
    login_ = &startService({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"});
    auto user = userField(0);
    // Adding the session doubles as the test for readiness: gdbus fails until the mock owns its
    // name on the bus, and the first call that succeeds leaves the session in place for
    // callSession.
    waitUntil("the login manager", login_, 10s, [&] {
        return capture({"gdbus", "call", "--system", "--dest", loginName, "--object-path",
                        "/org/freedesktop/login1", "--method", "org.freedesktop.DBus.Mock.AddSession",
                        sessionID, "seat0", std::to_string(::getuid()), user, "true"})
            .succeeded();
    });
}

// Calls a method on the session that startLogin added and returns what gdbus printed, unparsed.
// Each argument is one word in GVariant text form, such as "true" for a boolean. A desktop without
// login is a mistake of the test and gives a logic_error; a failed call gives a runtime_error with
// the output.
std::string TestDesktop::callSession(const std::string& method, const Argv& arguments) {
    if (!login_) throw std::logic_error("this desktop has no login manager");
    Argv argv{"gdbus",
              "call",
              "--system",
              "--dest",
              loginName,
              "--object-path",
              std::string("/org/freedesktop/login1/session/") + sessionID,
              "--method",
              method};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto answer = capture(argv);
    if (!answer.succeeded())
        throw std::runtime_error("the login manager failed " + method + ": " + answer.output);
    return answer.output;
}

int TestDesktop::lockRequests() {
    // Each call is listed as "(uint64 TIME, @av [])".
    auto calls = callSession("org.freedesktop.DBus.Mock.GetMethodCalls", {"Lock"});
    int count = 0;
    for (auto at = calls.find("uint64"); at != std::string::npos; at = calls.find("uint64", at + 1)) ++count;
    return count;
}

// Sets the session's hint on the mock; a failure throws from callSession.
void TestDesktop::setLocked(bool locked) {
    callSession("org.freedesktop.login1.Session.SetLockedHint", {locked ? "true" : "false"});
}

}  // namespace mirl::desktop
