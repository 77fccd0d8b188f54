#pragma once
// How a link is secured and how its socket is set up. Both ends build theirs from pairing secrets.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/Bytes.h"
#include "kit/link/PairingSecret.h"

struct ssl_ctx_st;

namespace mirl {

/// The secure layer: TLS 1.2 only, one cipher suite (ECDHE with a pre-shared key, ChaCha20-Poly1305),
/// no certificates, no resumption and no tickets, so a removed secret can never get back in.
///
/// A server completes the handshake with the key whose identity the client names; a client offers
/// exactly its first secret. Immutable once made; safe to share between queues.
class TlsContext {
  public:
    explicit TlsContext(const std::vector<PairingSecret>& secrets);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    ssl_ctx_st* native() const { return context_; }
    /// The key registered for an identity, if any.
    const Bytes* keyFor(const std::string& identity) const;
    /// What a client offers: the first secret's identity and key.
    const std::string& clientIdentity() const { return clientIdentity_; }
    const Bytes& clientKey() const { return clientKey_; }

  private:
    ssl_ctx_st* context_;
    std::map<std::string, Bytes> keys_;
    std::string clientIdentity_;
    Bytes clientKey_;
};

struct LinkParameters {
    std::shared_ptr<const TlsContext> tls;

    // TCP settings of every link.
    bool noDelay = true;
    std::chrono::seconds keepAliveIdle{5};
    std::chrono::seconds keepAliveInterval{3};
    int keepAliveProbes = 4;
    /// Unsent bytes the kernel may hold before a send waits. Without a limit it takes megabytes from a
    /// stalled reader, which would hide the back-pressure that video sending relies on.
    int notSentLowWaterBytes = 16 * 1024;
    /// DSCP class of interactive video.
    int typeOfService = 0x88;

    // Listener settings.
    bool reuseLocalEndpoint = false;
    bool ipv4Only = false;
};

}  // namespace mirl
