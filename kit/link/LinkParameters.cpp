/*
 * Prepares the OpenSSL context for both roles of a link. The constructor stores the key of each
 * identity and keeps the first secret apart for the client role. During a handshake OpenSSL passes
 * the callbacks just the SSL object, so they reach the stored keys through the app data of its
 * context.
 */
#include "kit/link/LinkParameters.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstring>
#include <stdexcept>

namespace mirl {
namespace {

constexpr const char* cipherSuite = "ECDHE-PSK-CHACHA20-POLY1305";

const TlsContext* owner(SSL* ssl) {
    return static_cast<const TlsContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
}

unsigned serverKey(SSL* ssl, const char* identity, unsigned char* psk, unsigned maxLength) {
    const Bytes* key = owner(ssl)->keyFor(identity);
    if (!key || key->size() > maxLength) return 0;  // An unknown identity fails the handshake.
    std::memcpy(psk, key->data(), key->size());
    return unsigned(key->size());
}

unsigned offerClientKey(SSL* ssl, const char* /*hint*/, char* identity, unsigned maxIdentity,
                        unsigned char* psk, unsigned maxLength) {
    const TlsContext* context = owner(ssl);
    const auto& id = context->clientIdentity();
    const auto& key = context->clientKey();
    // The identity is copied with its terminating zero, so 31 characters need a maxIdentity of at
    // least 32. Returning 0 offers no key and fails the handshake.
    if (id.empty() || id.size() + 1 > maxIdentity || key.size() > maxLength) return 0;
    std::memcpy(identity, id.c_str(), id.size() + 1);
    std::memcpy(psk, key.data(), key.size());
    return unsigned(key.size());
}

}  // namespace

TlsContext::TlsContext(const std::vector<PairingSecret>& secrets) : context_(SSL_CTX_new(TLS_method())) {
    if (!context_) throw std::runtime_error("cannot create a TLS context");
    // For a repeated id the first key stays, which keeps the map in step with clientIdentity_ and
    // clientKey_.
    for (const auto& secret : secrets) keys_.try_emplace(secret.id(), secret.key());
    if (!secrets.empty()) {
        clientIdentity_ = secrets.front().id();
        clientKey_ = secrets.front().key();
    }
    // The callbacks cast this pointer back to a TlsContext, so the object must keep its address;
    // copying is deleted.
    SSL_CTX_set_app_data(context_, this);
    SSL_CTX_set_psk_server_callback(context_, serverKey);
    SSL_CTX_set_psk_client_callback(context_, offerClientKey);
    if (SSL_CTX_set_cipher_list(context_, cipherSuite) != 1 ||
        SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(context_, TLS1_2_VERSION) != 1) {
        // A constructor that throws gets no destructor call, so the context is freed here.
        SSL_CTX_free(context_);
        throw std::runtime_error("the TLS library lacks TLS 1.2 with " + std::string(cipherSuite));
    }
    SSL_CTX_set_options(context_, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_session_cache_mode(context_, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_mode(context_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
}

TlsContext::~TlsContext() {
    SSL_CTX_free(context_);
}

const Bytes* TlsContext::keyFor(const std::string& identity) const {
    auto it = keys_.find(identity);
    return it == keys_.end() ? nullptr : &it->second;
}

}  // namespace mirl
