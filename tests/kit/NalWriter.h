#pragma once
// Builds NAL units bit by bit for tests of what reads parameter sets: fields, exp-Golomb numbers,
// the stop bit and the bytes that keep start codes out.

#include <bit>
#include <cstdint>
#include <vector>

#include "kit/base/Bytes.h"

namespace mirl::test {

/// Writes bit fields and exp-Golomb numbers into a NAL unit.
class NalWriter {
  public:
    NalWriter& u(unsigned count, std::uint64_t value) {
        for (unsigned i = count; i-- > 0;) bits_.push_back(((value >> i) & 1) != 0);
        return *this;
    }
    NalWriter& ue(std::uint64_t value) {
        auto length = static_cast<unsigned>(std::bit_width(value + 1));
        return u(length - 1, 0).u(length, value + 1);
    }
    NalWriter& se(std::int64_t value) {
        return ue(value > 0 ? std::uint64_t(2 * value - 1) : std::uint64_t(-2 * value));
    }
    /// The unit with its header, stop bit and the bytes that keep start codes out.
    Bytes nal(std::uint8_t header) {
        u(1, 1);
        while (bits_.size() % 8 != 0) u(1, 0);
        Bytes out{header};
        int zeros = 0;
        for (std::size_t i = 0; i < bits_.size(); i += 8) {
            std::uint8_t byte = 0;
            for (std::size_t k = 0; k < 8; ++k) byte = std::uint8_t((byte << 1) | bits_[i + k]);
            if (zeros >= 2 && byte <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        return out;
    }

  private:
    std::vector<bool> bits_;
};

}  // namespace mirl::test
