#pragma once
// Another computer on the test's network, for seeing what the host shows to its neighbours: a child in
// network, mount and host-name namespaces of its own, joined to the test's network by a veth pair,
// with its own system bus and DNS-SD daemon.

#include <chrono>
#include <string>
#include <vector>

namespace mirl::desktop {

/// Runs `avahi-browse -rpt TYPE` on a second host until its output holds every text of `expected` or
/// `patience` runs out, and returns the last output. Needs root; throws when the host cannot be made.
/// The test's own DNS-SD daemon must be running (a desktop made with a system bus).
std::string browseFromSecondHost(const std::string& type, const std::vector<std::string>& expected,
                                 std::chrono::seconds patience = std::chrono::seconds(20));

}  // namespace mirl::desktop
