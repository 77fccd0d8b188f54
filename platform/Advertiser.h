#pragma once
// Makes this computer findable on the local network by DNS-SD.
//
// Threads: any; calls are cheap and never block on the network. Without a DNS-SD daemon or a system
// bus the advertisement is simply not seen (logged once); it appears by itself once a daemon starts.

#include <cstdint>
#include <map>
#include <string>

namespace mirl::platform {

class Advertiser {
  public:
    struct Service {
        std::string name;  ///< Shown to people; renamed by the daemon's rules on a collision.
        std::string type;  ///< Such as "_mirlbeam._tcp".
        std::uint16_t port = 0;
        std::map<std::string, std::string> txt;
        bool operator==(const Service&) const = default;
    };

    virtual ~Advertiser() = default;
    /// Publishes `service`, replacing what was published before.
    virtual void publish(const Service& service) = 0;
    /// Takes the publication back; publishing again later is fine.
    virtual void withdraw() = 0;
};

}  // namespace mirl::platform
