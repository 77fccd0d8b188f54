#pragma once
// Finds the services of one DNS-SD type on the local network, each resolved to an address and port
// with its TXT record.
//
// Threads: `start` once, from any thread; reports arrive on `queue`, one at a time. Without a DNS-SD
// daemon or a system bus nothing is found (logged once); services appear once a daemon starts.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Queue.h"

namespace mirl::platform {

class ServiceBrowser {
  public:
    struct Found {
        /// Names the service apart from every other: its name, type and domain, and the interface it
        /// was seen on. Stable while the service stays.
        std::string id;
        std::string name;  ///< As the service calls itself; any text, shown unchanged.
        std::string host;  ///< The resolved address, numeric.
        std::uint16_t port = 0;
        /// Its TXT record's keys and values; nothing when the service carries no TXT data.
        std::optional<std::map<std::string, std::string>> txt;
        bool operator==(const Found&) const = default;
    };
    using Results = std::function<void(std::vector<Found>)>;

    virtual ~ServiceBrowser() = default;
    /// Browses for `type` ("_mirlbeam._tcp") in every domain. Each report is the whole set of services
    /// found and resolved now, in no order; one comes whenever the set changes.
    virtual void start(const std::string& type, Queue& queue, Results onResults) = 0;
};

}  // namespace mirl::platform
