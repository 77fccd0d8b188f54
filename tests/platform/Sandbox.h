#pragma once
// A private machine for tests of system services: a child process with network, mount and host-name
// namespaces of its own. There /run and /etc/avahi are empty, so a system bus and an Avahi daemon
// started for the test touch nothing of the real machine's, and its network is a veth pair alone.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirl::test {

/// The host name inside every sandbox.
constexpr const char* sandboxHostName = "mirl-sandbox";

/// The programs that a test starts in its sandbox; each is ended by its pid when the sandbox goes.
class Sandbox {
  public:
    Sandbox() = default;
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    /// Brings up loopback and a veth pair with an address from 192.0.2.0/24, so that multicast has an
    /// interface to go out on.
    bool addNetwork();
    /// A dbus-daemon on the standard system-bus socket; true once it accepts connections.
    bool startSystemBus();
    /// avahi-daemon, IPv4 only; true once it has started up.
    bool startAvahi();
    void stopAvahi();

  private:
    pid_t bus_ = -1;
    pid_t avahi_ = -1;
};

/// Another computer on a sandbox's network: a child in network, mount and host-name namespaces of its
/// own, joined to the sandbox by a veth pair (192.0.2.1 here, 192.0.2.2 there), with a system bus and
/// an Avahi daemon of its own. Make it instead of `Sandbox::addNetwork`, inside `inSandbox` and before
/// the test starts any thread: the child is a fork that goes on running the test's code.
class Neighbour {
  public:
    /// What runs on the neighbour once its daemons are up; what it returns lives there until the
    /// neighbour goes.
    using Body = std::function<std::shared_ptr<void>()>;
    explicit Neighbour(const Body& there);
    /// Ends the neighbour and waits for it.
    ~Neighbour();
    Neighbour(const Neighbour&) = delete;
    Neighbour& operator=(const Neighbour&) = delete;

    /// Whether its network, daemons and body came up.
    bool isUp() const { return up_; }

  private:
    pid_t child_ = -1;
    int stop_ = -1;
    bool up_ = false;
};

/// Runs `body` in a forked child inside a fresh sandbox; gtest failures there fail the calling test,
/// and so does a child that has not finished within `limit`. Skips the test where namespaces cannot
/// be made.
void inSandbox(const std::function<void(Sandbox&)>& body,
               std::chrono::seconds limit = std::chrono::seconds(90));

/// What the program printed, once it exits with 0; nothing when it failed.
std::optional<std::string> output(const std::vector<std::string>& command);

/// Polls `condition` until it holds or `limit` has passed.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace mirl::test
