#include "kit/wire/FrameDecoder.h"

#include <algorithm>

namespace mirl {
namespace {

std::uint32_t lengthAt(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

/// A buffer that held a large frame gives its memory back once the frame is out.
constexpr std::size_t keptCapacity = 1 << 20;

}  // namespace

std::expected<std::vector<Bytes>, FrameDecoder::FrameTooLarge> FrameDecoder::feed(ByteView bytes) {
    std::vector<Bytes> frames;
    std::size_t pos = 0;
    auto append = [&](std::size_t count) {
        count = std::min(count, bytes.size() - pos);
        buffer_.insert(buffer_.end(), bytes.begin() + std::ptrdiff_t(pos),
                       bytes.begin() + std::ptrdiff_t(pos + count));
        pos += count;
    };
    auto spent = [&](std::uint32_t length) {
        append(bytes.size() - pos);
        return std::unexpected(FrameTooLarge{length});
    };

    // A frame begun in an earlier call is finished first, taking only the bytes it still needs.
    if (!buffer_.empty()) {
        if (buffer_.size() < 4) append(4 - buffer_.size());
        if (buffer_.size() < 4) return frames;
        std::uint32_t length = lengthAt(buffer_.data());
        if (length > maxFrameSize) return spent(length);
        std::size_t need = 4 + std::size_t(length);
        append(need - buffer_.size());
        if (buffer_.size() < need) return frames;
        frames.emplace_back(buffer_.begin() + 4, buffer_.end());
        buffer_.clear();
        if (buffer_.capacity() > keptCapacity) Bytes().swap(buffer_);
    }

    // Whole frames are copied straight out of the new bytes; only a partial one at the end is kept.
    while (bytes.size() - pos >= 4) {
        std::uint32_t length = lengthAt(bytes.data() + pos);
        if (length > maxFrameSize) return spent(length);
        if (bytes.size() - pos - 4 < length) break;
        frames.emplace_back(bytes.begin() + std::ptrdiff_t(pos + 4),
                            bytes.begin() + std::ptrdiff_t(pos + 4 + length));
        pos += 4 + std::size_t(length);
    }
    append(bytes.size() - pos);
    return frames;
}

}  // namespace mirl
