#include "kit/base/Base64.h"

#include <array>

namespace mirl::base64 {
namespace {

constexpr std::string_view symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> makeValues() {
    std::array<int, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < symbols.size(); ++i) values[static_cast<unsigned char>(symbols[i])] = int(i);
    return values;
}
constexpr auto values = makeValues();

}  // namespace

std::string encode(ByteView bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = unsigned(bytes[i]) << 16 | unsigned(bytes[i + 1]) << 8 | bytes[i + 2];
        for (int shift : {18, 12, 6, 0}) out.push_back(symbols[(v >> shift) & 63]);
    }
    if (std::size_t left = bytes.size() - i; left > 0) {
        unsigned v = unsigned(bytes[i]) << 16 | (left == 2 ? unsigned(bytes[i + 1]) << 8 : 0u);
        out.push_back(symbols[(v >> 18) & 63]);
        out.push_back(symbols[(v >> 12) & 63]);
        out.push_back(left == 2 ? symbols[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<Bytes> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int symbol = k >= 4 - std::size_t(pad) ? 0 : values[static_cast<unsigned char>(text[i + k])];
            if (symbol < 0) return std::nullopt;
            v = v << 6 | unsigned(symbol);
        }
        out.push_back(std::uint8_t(v >> 16));
        if (pad < 2) out.push_back(std::uint8_t(v >> 8));
        if (pad < 1) out.push_back(std::uint8_t(v));
    }
    return out;
}

}  // namespace mirl::base64
