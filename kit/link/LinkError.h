#pragma once
// Why a link failed: a socket's error, or the secure layer's. Callers tell a refused connection from a
// failed handshake by it, and show different words for each.

#include <string>

namespace mirl {

struct LinkError {
    enum class Domain {
        posix,  ///< `code` is an errno value: the socket failed (refused, unreachable, reset, ...).
        tls,    ///< The secure handshake or a record failed: an unknown identity, a wrong key, a bad peer.
    };

    Domain domain;
    int code = 0;
    std::string description;

    static LinkError posix(int code);
    static LinkError tls(std::string description);

    bool isTls() const { return domain == Domain::tls; }
    /// Nothing listens at the address: the host's program is not running there.
    bool isRefused() const;

    bool operator==(const LinkError& o) const { return domain == o.domain && code == o.code; }
};

}  // namespace mirl
