/*
 * Derives the values two paired sides compare from one secret, and writes the secret as a typed
 * code and reads it back. `id`, `proof` and `key` all go through `derive`, where differing labels
 * keep their results unrelated. `code` and `fromCode` undo each other for a 16-byte secret: with
 * its check byte that is 136 bits, or 28 symbols of five bits whose last four bits are zero
 * padding.
 */
#include "kit/link/PairingSecret.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

#include "kit/base/Base64.h"
#include "kit/base/Text.h"

namespace mirl {
namespace {

constexpr std::size_t secretSize = 16;

// Expects capitals, as `fromCode` provides. 'A' gives 10 and 'Z' gives 31; -1 marks a character
// outside the alphabet.
int symbolValue(char c) {
    switch (c) {
        case 'O':
            return 0;
        case 'I':
        case 'L':
            return 1;
        default:
            break;
    }
    auto at = PairingSecret::alphabet.find(c);
    return at == std::string_view::npos ? -1 : int(at);
}

/// Unicode white space as UTF-8; the code itself is ASCII, so this is all the parser must know of it.
std::size_t whitespaceAt(std::string_view s, std::size_t i) {
    static constexpr std::string_view spaces[] = {
        "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
        "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    for (auto space : spaces)
        if (s.substr(i, space.size()) == space) return space.size();
    return 0;
}

}  // namespace

PairingSecret PairingSecret::random() {
    Bytes bytes(secretSize);
    if (RAND_bytes(bytes.data(), int(bytes.size())) != 1) throw std::runtime_error("no secure random bytes");
    return PairingSecret(std::move(bytes));
}

Bytes PairingSecret::derive(std::string_view label, std::size_t count) const {
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr),
                                                          EVP_KDF_free);
    // A failed fetch leaves `kdf` null, which gives a null context too, so checking `ctx` covers
    // both.
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()),
                                                                  EVP_KDF_CTX_free);
    char digest[] = "SHA256";
    // An empty key is valid input for HKDF, but OpenSSL wants a pointer it can read.
    static std::uint8_t none = 0;
    // These entries point at the caller's data without copying it; the digest's size 0 makes
    // OpenSSL measure the string.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY,
                                          bytes_.empty() ? &none : const_cast<std::uint8_t*>(bytes_.data()),
                                          bytes_.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(label.data()), label.size()),
        OSSL_PARAM_construct_end()};
    Bytes out(count);
    if (!ctx || EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1)
        throw std::runtime_error("HKDF-SHA256 is not available");
    return out;
}

std::string PairingSecret::id() const {
    return hexString(derive(identityLabel, 8));
}

bool PairingSecret::verify(const std::optional<Bytes>& proof) const {
    if (!proof || proof->size() != 32) return false;
    Bytes mine = this->proof();
    // Differences are gathered instead of returned at the first one, so the time taken does not
    // show how many leading bytes matched.
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < 32; ++i) difference |= std::uint8_t(mine[i] ^ (*proof)[i]);
    return difference == 0;
}

// Lets `fromCode` notice a mistyped code; a random error slips through about once in 256.
std::uint8_t PairingSecret::checkByte(ByteView bytes) {
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(bytes.data(), bytes.size(), digest.data());
    return digest[0];
}

std::string PairingSecret::code() const {
    Bytes input = bytes_;
    input.push_back(checkByte(bytes_));
    std::string symbols;
    unsigned accumulator = 0;
    int bits = 0;
    for (auto byte : input) {
        // For bytes FF 00 the first pass emits 255 >> 3 = 31, 'Z', and keeps three one bits; the
        // next holds 7 << 8 = 1792 in 11 bits and emits 28, 'W', then 0, '0'.
        accumulator = (accumulator << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            symbols.push_back(alphabet[(accumulator >> bits) & 31]);
        }
        accumulator &= (1u << bits) - 1;
    }
    // Of 136 bits one is left after 27 symbols; shifted up by four it makes the last symbol '0' or
    // 'G'.
    if (bits > 0) symbols.push_back(alphabet[(accumulator << (5 - bits)) & 31]);

    std::string code;
    for (std::size_t i = 0; i < symbols.size(); i += 4) {
        if (i > 0) code.push_back('-');
        code.append(symbols, i, 4);
    }
    return code;
}

std::optional<PairingSecret> PairingSecret::fromCode(std::string_view text) {
    std::string upper = asciiUppercased(text);
    std::string_view rest = upper;
    if (rest.starts_with(qrPrefix)) rest.remove_prefix(qrPrefix.size());

    Bytes out;
    unsigned accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < rest.size();) {
        if (std::size_t space = whitespaceAt(rest, i)) {
            i += space;
            continue;
        }
        char c = rest[i++];
        if (c == '-') continue;
        int value = symbolValue(c);
        if (value < 0) return std::nullopt;
        // The reverse of `code`: 'Z' then 'W' make 31 << 5 | 28 = 1020 in ten bits, which gives
        // the byte 1020 >> 2 = 255 and keeps two zero bits.
        accumulator = (accumulator << 5) | unsigned(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(std::uint8_t(accumulator >> bits));
            accumulator &= (1u << bits) - 1;
        }
        // 28 symbols make 17 bytes; a 29th completes an eighteenth and ends the parse, however
        // long the text is.
        if (out.size() > secretSize + 1) return std::nullopt;
    }
    // Nonzero padding is refused, since 'G' and 'H' at the end would otherwise give the same
    // bytes.
    if (out.size() != secretSize + 1 || accumulator != 0) return std::nullopt;
    Bytes secret(out.begin(), out.begin() + secretSize);
    if (out.back() != checkByte(secret)) return std::nullopt;
    return PairingSecret(std::move(secret));
}

json::Value PairingSecret::toJson() const {
    return {{"bytes", base64::encode(bytes_)}};
}

std::expected<PairingSecret, json::Error> PairingSecret::fromJson(const json::Value& value) {
    try {
        json::ObjectReader reader(value, "secret");
        return PairingSecret(reader.required<Bytes>("bytes"));
    } catch (const json::ReadError& e) {
        return std::unexpected(json::Error{e.what()});
    }
}

}  // namespace mirl
