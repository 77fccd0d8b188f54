#include "tests/picture/Pictures.h"

#include <algorithm>
#include <cmath>

namespace mirl::test {
namespace {

constexpr int linePixels = 14;
constexpr int glyphPixels = 7;
constexpr Colour paper{250, 250, 248};
constexpr Colour ink{24, 24, 28};
constexpr Colour link{20, 60, 200};

std::uint32_t hash(std::uint32_t a, std::uint32_t b) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    return h ^ (h >> 13);
}

void put(std::uint8_t* pixel, Colour c) {
    pixel[0] = c.b;
    pixel[1] = c.g;
    pixel[2] = c.r;
    pixel[3] = 0xFF;
}

std::uint8_t clampByte(double v) {
    return std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

void fill(PixelBuffer& bgra, int x, int y, int width, int height, Colour colour) {
    auto plane = bgra.plane(0);
    for (int row = std::max(y, 0); row < std::min(y + height, plane.height); ++row)
        for (int col = std::max(x, 0); col < std::min(x + width, plane.width); ++col)
            put(plane.data + row * plane.stride + col * 4, colour);
}

PixelRef solid(int width, int height, Colour colour) {
    auto buffer = *PixelBuffer::make(PixelFormat::bgra, width, height);
    fill(*buffer, 0, 0, width, height, colour);
    return buffer;
}

void drawText(PixelBuffer& bgra, int scroll) {
    auto plane = bgra.plane(0);
    for (int row = 0; row < plane.height; ++row) {
        int y = row + scroll;
        int line = y / linePixels, inLine = y % linePixels;
        Colour colour = line % 4 == 3 ? link : ink;
        for (int col = 0; col < plane.width; ++col) {
            int glyph = col / glyphPixels, inGlyph = col % glyphPixels;
            std::uint32_t h = hash(std::uint32_t(line), std::uint32_t(glyph));
            bool dark = false;
            if (h % 7 != 0 && inLine >= 2 && inLine < 12 && inGlyph >= 1 && inGlyph < 6) {
                bool vertical = (h >> (inGlyph + 3)) & 1;
                bool horizontal = (inLine == 2 && (h & 0x100)) || (inLine == 6 && (h & 0x200)) ||
                                  (inLine == 11 && (h & 0x400));
                dark = vertical || horizontal;
            }
            put(plane.data + row * plane.stride + col * 4, dark ? colour : paper);
        }
    }
}

PixelRef text(int width, int height, int scroll) {
    auto buffer = *PixelBuffer::make(PixelFormat::bgra, width, height);
    drawText(*buffer, scroll);
    return buffer;
}

PixelRef numbered(int width, int height) {
    auto buffer = *PixelBuffer::make(PixelFormat::bgra, width, height);
    auto plane = buffer->plane(0);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            auto grey = std::uint8_t(hash(std::uint32_t(row), std::uint32_t(col)) % 200 + 28);
            put(plane.data + row * plane.stride + col * 4, {grey, grey, grey});
        }
    return buffer;
}

double luma(Colour c) {
    return 16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255;
}

Colour toRgb(double y, double cb, double cr, bool fullRange) {
    double l = fullRange ? y : (y - 16) * 255 / 219;
    double u = fullRange ? cb - 128 : (cb - 128) * 255 / 224;
    double v = fullRange ? cr - 128 : (cr - 128) * 255 / 224;
    return {clampByte(l + 1.402 * v), clampByte(l - 0.344136 * u - 0.714136 * v), clampByte(l + 1.772 * u)};
}

double psnr(const std::uint8_t* a, int strideA, const std::uint8_t* b, int strideB, int width, int height) {
    double squares = 0;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            double d = double(a[row * strideA + col]) - double(b[row * strideB + col]);
            squares += d * d;
        }
    double mse = squares / (double(width) * height);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace mirl::test
