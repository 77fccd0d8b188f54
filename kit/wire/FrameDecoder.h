#pragma once
// Splits a received byte stream into frame payloads: a 4-byte big-endian length, then that many bytes.

#include <cstdint>
#include <expected>
#include <vector>

#include "kit/base/Bytes.h"

namespace mirl {

class FrameDecoder {
  public:
    /// The largest payload accepted from a peer; one byte more ends the link. Senders do not check it.
    static constexpr std::uint32_t maxFrameSize = 0x2000000;

    struct FrameTooLarge {
        std::uint64_t announced;  ///< The length the peer announced.
        bool operator==(const FrameTooLarge&) const = default;
    };

    /// Takes the bytes that arrived and returns the payloads that are now complete, in order. A length
    /// above the limit fails as soon as its four bytes are in, before any payload is kept; the decoder
    /// is then spent, and no payload of the same call is returned.
    ///
    /// Each payload is copied once; the memory held never exceeds the bytes that arrived and are not
    /// yet part of a returned frame.
    std::expected<std::vector<Bytes>, FrameTooLarge> feed(ByteView bytes);

    /// Bytes held for a frame that is not complete yet.
    std::size_t buffered() const { return buffer_.size(); }
    /// The held bytes: a partial frame, or after a failure the offending length and what followed it.
    ByteView held() const { return buffer_; }

  private:
    Bytes buffer_;
};

}  // namespace mirl
