#pragma once
// Another computer on the test's network: a child in network, mount and host-name namespaces of its
// own, joined to the test's network by a veth pair (192.0.2.1 here, 192.0.2.2 there), with its own
// system bus and DNS-SD daemon. Programs reach it through `enter()`, a command prefix that puts them
// in its namespaces; a whole test desktop goes there with `DesktopOptions::enter`.
//
// The link can be cut and restored, as when the other computer's cable is pulled: the veth goes down
// and up again on this side.
//
// Threads: made, used and ended on the test's thread. Needs root in the test's namespaces (the
// `isolated` launcher gives it); a host that cannot be made throws `std::runtime_error`. The test's
// own DNS-SD daemon, when there is one, sees the other host once the veth is up.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace mirl::desktop {

class SecondHost {
  public:
    explicit SecondHost(std::string hostName = "second-host");
    /// Ends its daemons and its namespaces, and removes the veth pair.
    ~SecondHost();
    SecondHost(const SecondHost&) = delete;
    SecondHost& operator=(const SecondHost&) = delete;

    static constexpr const char* hereAddress = "192.0.2.1";
    static constexpr const char* thereAddress = "192.0.2.2";

    const std::string& hostName() const { return hostName_; }
    /// Put before a command line, it runs the command on the other host (its working directory kept).
    std::vector<std::string> enter() const;
    /// Runs a fixed command line on the other host and returns what it printed.
    std::string output(const std::string& command) const;

    /// Takes the link down, as a pulled cable does, and brings it up again.
    void cut();
    void restore();

  private:
    void end();

    pid_t child_ = -1;
    int keepAlive_ = -1;
    std::string hostName_;
};

/// Runs `avahi-browse -rpt TYPE` on a second host until its output holds every text of `expected` or
/// `patience` runs out, and returns the last output. Throws when the host cannot be made.
/// The test's own DNS-SD daemon must be running (a desktop made with a system bus).
std::string browseFromSecondHost(const std::string& type, const std::vector<std::string>& expected,
                                 std::chrono::seconds patience = std::chrono::seconds(20));
/// The same from any host, through `run` (the command on that host, returning what it printed).
std::string browseUntil(const std::function<std::string(const std::string&)>& run, const std::string& type,
                        const std::vector<std::string>& expected, std::chrono::seconds patience);

}  // namespace mirl::desktop
