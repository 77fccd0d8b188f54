#pragma once
// PNG images for tests: a real one, and headers of any size with correct checksums.

#include <string>

#include "kit/base/Base64.h"
#include "kit/base/Bytes.h"

namespace mirl::test {

/// A whole 1 × 1 PNG, as any decoder reads it.
inline Bytes tinyPng() {
    return *base64::decode(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");
}

inline std::uint32_t pngCrc(const Bytes& data, std::size_t from) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = from; i < data.size(); ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

/// The signature, a header claiming `width` × `height`, and an end chunk: well formed, but no pixels.
inline Bytes pngHeader(std::uint32_t width, std::uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ByteWriter w(out);
    w.u32(13);
    std::size_t typeAt = out.size();
    w.text("IHDR");
    w.u32(width);
    w.u32(height);
    for (int b : {8, 6, 0, 0, 0}) w.u8(std::uint8_t(b));
    w.u32(pngCrc(Bytes(out.begin(), out.end()), typeAt));
    w.u32(0);
    w.text("IEND");
    w.u32(0xAE426082);
    return out;
}

}  // namespace mirl::test
