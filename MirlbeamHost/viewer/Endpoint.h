#pragma once
// Where a viewer dials a host: an address and port, and for a host found on the local network the
// service it was found as.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/link/Transport.h"

namespace mirl {

struct Endpoint {
    std::string host;  ///< A numeric address, or a name to look up.
    std::uint16_t port = 0;
    /// The id of the DNS-SD service this endpoint came from; nothing for a typed or stored address.
    std::optional<std::string> service;
    bool operator==(const Endpoint&) const = default;

    HostPort hostPort() const { return {host, port}; }
    /// For logs and as the identity of a found service: the service's id, else "host:port" (an IPv6
    /// address in brackets).
    std::string text() const;

    /// An address as typed or stored: "host:port" when the text has exactly two non-empty pieces
    /// between colons and the second is a port number; otherwise the whole text at the host's default
    /// port, so that an IPv6 address always gets that port.
    static Endpoint fromAddress(std::string_view address);
};

}  // namespace mirl
