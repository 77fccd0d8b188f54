#pragma once
// Byte strings and the big-endian field readers and writers of the wire format.

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string_view asText(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline Bytes toBytes(std::string_view text) {
    auto view = asBytes(text);
    return {view.begin(), view.end()};
}

/// Lowercase hexadecimal, two digits a byte.
std::string hexString(ByteView bytes);

/// Appends big-endian fields to a growing buffer.
class ByteWriter {
  public:
    explicit ByteWriter(Bytes& out) : out_(out) {}

    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { put(v); }
    void u32(std::uint32_t v) { put(v); }
    void u64(std::uint64_t v) { put(v); }
    void i32(std::int32_t v) { put(static_cast<std::uint32_t>(v)); }
    void f32(float v) { put(std::bit_cast<std::uint32_t>(v)); }
    void boolean(bool v) { out_.push_back(v ? 1 : 0); }
    void bytes(ByteView v) { out_.insert(out_.end(), v.begin(), v.end()); }
    void text(std::string_view v) { bytes(asBytes(v)); }

  private:
    template <class T>
    void put(T v) {
        for (int shift = (sizeof(T) - 1) * 8; shift >= 0; shift -= 8)
            out_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    Bytes& out_;
};

/// Reads big-endian fields from a byte view; every read reports whether the bytes were there.
class ByteReader {
  public:
    explicit ByteReader(ByteView in) : in_(in) {}

    std::optional<std::uint8_t> u8() { return get<std::uint8_t>(); }
    std::optional<std::uint16_t> u16() { return get<std::uint16_t>(); }
    std::optional<std::uint32_t> u32() { return get<std::uint32_t>(); }
    std::optional<std::uint64_t> u64() { return get<std::uint64_t>(); }
    std::optional<std::int32_t> i32() {
        auto v = get<std::uint32_t>();
        if (!v) return std::nullopt;
        return static_cast<std::int32_t>(*v);
    }
    std::optional<float> f32() {
        auto v = get<std::uint32_t>();
        if (!v) return std::nullopt;
        return std::bit_cast<float>(*v);
    }
    std::optional<bool> boolean() {
        auto v = get<std::uint8_t>();
        if (!v) return std::nullopt;
        return *v != 0;
    }
    /// Exactly `count` bytes, or nothing when fewer remain.
    std::optional<ByteView> take(std::size_t count) {
        if (remaining() < count) return std::nullopt;
        auto v = in_.subspan(pos_, count);
        pos_ += count;
        return v;
    }
    /// Everything that is left; may be empty.
    ByteView rest() {
        auto v = in_.subspan(pos_);
        pos_ = in_.size();
        return v;
    }
    std::size_t remaining() const { return in_.size() - pos_; }

  private:
    template <class T>
    std::optional<T> get() {
        if (remaining() < sizeof(T)) return std::nullopt;
        T v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>((v << 8) | in_[pos_ + i]);
        pos_ += sizeof(T);
        return v;
    }
    ByteView in_;
    std::size_t pos_ = 0;
};

}  // namespace mirl
