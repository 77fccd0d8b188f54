#pragma once
// Synthetic pictures for the picture tests, and what they should look like.

#include <cstdint>

#include "kit/base/PixelBuffer.h"

namespace mirl::test {

struct Colour {
    std::uint8_t r, g, b;
};

/// A BGRA buffer of one colour.
PixelRef solid(int width, int height, Colour colour);
/// Fills a rectangle of a BGRA buffer, clipped to it.
void fill(PixelBuffer& bgra, int x, int y, int width, int height, Colour colour);
/// Dense text-like lines: glyphs of 1-pixel strokes, dark on light, a line in four in blue, moved up by
/// `scroll` pixels. The same `scroll` always gives the same pixels.
void drawText(PixelBuffer& bgra, int scroll = 0);
PixelRef text(int width, int height, int scroll = 0);
/// Each pixel's own grey level from its position, so that a cut-out shows where it came from.
PixelRef numbered(int width, int height);

/// BT.601 limited-range luma of a colour, the way the converter computes it (within 1).
double luma(Colour colour);
/// The colour BT.601 (full or limited range) gives for these samples.
Colour toRgb(double y, double cb, double cr, bool fullRange);

/// Peak signal-to-noise ratio in dB between two planes of 8-bit samples.
double psnr(const std::uint8_t* a, int strideA, const std::uint8_t* b, int strideB, int width, int height);

}  // namespace mirl::test
