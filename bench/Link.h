#pragma once
// The link from the host to the viewer's second host limited to a rate, as a slow network would, for
// as long as this lives: a token bucket on this side's end of the veth pair, in the network namespace
// the bench made.
//
// Threads: the bench's. A limit that cannot be set throws `std::runtime_error`.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/desktop/Process.h"

namespace mirl::bench {

class LimitedLink {
  public:
    /// `rate` as the traffic control command reads it ("2mbit"); `log` takes what it prints.
    LimitedLink(const std::string& rate, std::filesystem::path log) : log_(std::move(log)) {
        // A queue of at most half a second at that rate, as a router in front of a slow line keeps.
        if (!tc({"qdisc", "add", "dev", device, "root", "tbf", "rate", rate, "burst", "32kbit", "latency",
                 "500ms"}))
            throw std::runtime_error("could not limit the link; see " + log_.string());
    }
    ~LimitedLink() { tc({"qdisc", "del", "dev", device, "root"}); }
    LimitedLink(const LimitedLink&) = delete;
    LimitedLink& operator=(const LimitedLink&) = delete;

  private:
    /// This side's end of the second host's veth pair.
    static constexpr const char* device = "mirl-here";

    bool tc(desktop::Argv arguments) {
        arguments.insert(arguments.begin(), "tc");
        const char* path = std::getenv("PATH");
        return desktop::runToEnd(arguments, {{"PATH", path ? path : ""}}, log_,
                                 std::filesystem::temp_directory_path())
            .succeeded();
    }
    std::filesystem::path log_;
};

}  // namespace mirl::bench
