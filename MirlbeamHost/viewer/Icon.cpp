#include "MirlbeamHost/viewer/Icon.h"

#include <array>
#include <cstring>

namespace mirl {
namespace {

constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t headerLength = 13;
/// A chunk's length, type and checksum around its data.
constexpr std::size_t chunkOverhead = 12;

std::uint32_t bigEndian(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

/// The checksum PNG chunks carry (CRC-32, as in zlib), over the type and data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

}  // namespace

std::optional<Icon> Icon::fromPng(Bytes png) {
    if (png.size() > maxBytes || png.size() < signature.size() + chunkOverhead + headerLength)
        return std::nullopt;
    if (std::memcmp(png.data(), signature.data(), signature.size()) != 0) return std::nullopt;
    const std::uint8_t* header = png.data() + signature.size();
    if (bigEndian(header) != headerLength || std::memcmp(header + 4, "IHDR", 4) != 0) return std::nullopt;
    if (crc32(header + 4, 4 + headerLength) != bigEndian(header + 8 + headerLength)) return std::nullopt;
    std::uint32_t width = bigEndian(header + 8);
    std::uint32_t height = bigEndian(header + 12);
    if (width < 1 || height < 1 || width > maxSide || height > maxSide) return std::nullopt;
    // Walk the chunks: each must fit, and the image must reach its end chunk.
    for (std::size_t at = signature.size();;) {
        if (png.size() - at < chunkOverhead) return std::nullopt;
        std::size_t length = bigEndian(png.data() + at);
        if (length > png.size() - at - chunkOverhead) return std::nullopt;
        if (std::memcmp(png.data() + at + 4, "IEND", 4) == 0) break;
        at += chunkOverhead + length;
    }
    return Icon{std::move(png), int(width), int(height)};
}

}  // namespace mirl
