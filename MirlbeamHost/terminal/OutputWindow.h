#pragma once
// The newest output of a terminal, kept for its device: a window over the stream of every byte that
// the terminal printed, counted from 0.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kit/base/Bytes.h"

namespace mirl {

class OutputWindow {
  public:
    /// The window grows to this before it is trimmed, and is then cut back to `kept`, so that a trim
    /// happens at most once every quarter of a megabyte.
    static constexpr std::size_t limit = 1'310'720;
    static constexpr std::size_t kept = 1'048'576;

    /// Stream position of the first byte kept.
    std::uint64_t start() const { return start_; }
    /// Stream position of the next byte to come.
    std::uint64_t live() const { return start_ + bytes_.size(); }
    std::size_t size() const { return bytes_.size(); }

    void append(ByteView bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

    /// Drops the oldest bytes once the window is above `limit`.
    void trim() {
        if (bytes_.size() <= limit) return;
        auto dropped = bytes_.size() - kept;
        bytes_.erase(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(dropped));
        start_ += dropped;
    }

    /// At most `max` bytes from `from` on; empty when `from` lies outside the window.
    Bytes read(std::uint64_t from, std::size_t max) const {
        if (from < start_ || from >= live()) return {};
        auto offset = std::size_t(from - start_);
        auto count = std::min(max, bytes_.size() - offset);
        return {bytes_.begin() + std::ptrdiff_t(offset), bytes_.begin() + std::ptrdiff_t(offset + count)};
    }

  private:
    Bytes bytes_;
    std::uint64_t start_ = 0;
};

}  // namespace mirl
