/*
 * Stores icons under hashed keys and hands them back only after Icon::fromPng has checked the
 * bytes, since save writes them as given.
 */
#include "MirlbeamHost/viewer/IconCache.h"

#include <openssl/sha.h>

#include "kit/base/Storage.h"

namespace mirl {

std::filesystem::path IconCache::file(std::string_view key) const {
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
    return folder_ / hexString(ByteView(digest, sizeof digest));
}

void IconCache::save(ByteView png, std::string_view key) const {
    std::error_code ignored;
    // create_directories also returns false for a folder that already exists, so only the error
    // code tells a failure.
    if (!std::filesystem::create_directories(folder_, ignored) && ignored) return;
    // A file that can't be written leaves no entry; the host is asked again on a later visit.
    if (!writeFileAtomically(file(key), asText(png))) return;
}

std::optional<Icon> IconCache::load(std::string_view key) const {
    auto path = file(key);
    std::error_code error;
    auto modified = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    if (std::filesystem::file_time_type::clock::now() - modified >= freshness) return std::nullopt;
    // The size is checked before reading, so an oversized file is never brought into memory.
    if (std::filesystem::file_size(path, error) > Icon::maxBytes || error) return std::nullopt;
    auto bytes = readWholeFile(path);
    if (!bytes) return std::nullopt;
    return Icon::fromPng(toBytes(*bytes));
}

}  // namespace mirl
