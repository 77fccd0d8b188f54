#pragma once
// The 16-byte secret a host shares with one paired device, and everything derived from it: the TLS
// pre-shared key and its identity, the proof in the device's hello, the typed code and the QR text.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "kit/base/Bytes.h"
#include "kit/wire/Json.h"

namespace mirl {

class PairingSecret {
  public:
    /// The 32 symbols of the code: digits and capitals without I, L, O and U.
    static constexpr std::string_view alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    static constexpr std::string_view qrPrefix = "MIRLBEAM1:";

    /// Inputs of the key derivation, shared by every side of the protocol.
    static constexpr std::string_view salt = "mirlbeam-v1";
    static constexpr std::string_view keyLabel = "psk";
    static constexpr std::string_view identityLabel = "id";
    static constexpr std::string_view proofLabel = "proof";

    explicit PairingSecret(Bytes bytes) : bytes_(std::move(bytes)) {}

    /// 16 bytes from the system's secure generator.
    static PairingSecret random();

    /// Reads a typed or scanned code: upper or lower case, with or without the QR prefix at the very
    /// start, with blanks and hyphens anywhere, O for 0 and I or L for 1. Nothing for anything else,
    /// and for a code whose check byte or padding is wrong.
    static std::optional<PairingSecret> fromCode(std::string_view code);

    const Bytes& bytes() const { return bytes_; }

    /// HKDF-SHA256 of the secret with the fixed salt and `label` as its info.
    Bytes derive(std::string_view label, std::size_t count) const;
    /// The TLS pre-shared key: 32 bytes.
    Bytes key() const { return derive(keyLabel, 32); }
    /// The TLS identity: 8 derived bytes as 16 lowercase hex digits.
    std::string id() const;
    /// What the device puts in its hello: 32 bytes.
    Bytes proof() const { return derive(proofLabel, 32); }
    /// Whether `proof` is this secret's proof, comparing all 32 bytes whatever they hold.
    bool verify(const std::optional<Bytes>& proof) const;

    /// Seven groups of four symbols joined by hyphens: the secret, then its check byte.
    std::string code() const;
    /// The QR image's text: the prefix, then the code.
    std::string codePayload() const { return std::string(qrPrefix) + code(); }

    /// The first byte of the SHA-256 digest of `bytes`.
    static std::uint8_t checkByte(ByteView bytes);

    /// The stored form: {"bytes": Base64}. Any length is accepted.
    json::Value toJson() const;
    static std::expected<PairingSecret, json::Error> fromJson(const json::Value& value);

    bool operator==(const PairingSecret&) const = default;

  private:
    Bytes bytes_;
};

}  // namespace mirl
