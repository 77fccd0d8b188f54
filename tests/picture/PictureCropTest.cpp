#include <gtest/gtest.h>
#include <libyuv/convert_from_argb.h>

#include <cmath>
#include <limits>

#include "MirlbeamHost/picture/PictureCrop.h"
#include "tests/picture/Allocations.h"
#include "tests/picture/Pictures.h"

namespace mirl {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

/// The source converted whole, to compare cut-outs with.
PixelRef converted(const PixelRef& bgra) {
    auto out = *PixelBuffer::make(PixelFormat::i420, bgra->width(), bgra->height());
    auto s = bgra->plane(0);
    auto y = out->plane(0), u = out->plane(1), v = out->plane(2);
    libyuv::ARGBToI420(s.data, s.stride, y.data, y.stride, u.data, u.stride, v.data, v.stride, s.width,
                       s.height);
    return out;
}

std::uint8_t lumaAt(const PixelRef& i420, int x, int y) {
    auto plane = i420->plane(0);
    return plane.data[y * plane.stride + x];
}

TEST(PictureCrop, PassesTheFrameThroughWhenItIsThePicture) {
    const int w = 400, h = 300;
    auto source = test::numbered(w, h);
    struct Case {
        Rect rect;
        int width, height;
        bool passes;
    };
    const Case cases[] = {
        {{0, 0, w, h}, w, h, true},
        {{0.5, -0.5, w + 1.5, h - 1.5}, w, h, true},
        {{-0.59, 0.59, w - 1.59, h + 1.59}, w, h, true},
        {{0.6, 0, w, h}, w, h, false},
        {{0, -0.6, w, h}, w, h, false},
        {{0, 0, w + 1.6, h}, w, h, false},
        {{0, 0, w, h - 1.6}, w, h, false},
        {{0, 0, w, h}, w - 2, h, false},
        {{nan, 0, w, h}, w, h, false},
    };
    PictureCrop crop;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x << " " << c.rect.y << " " << c.rect.width << " "
                                        << c.rect.height << " to " << c.width << "x" << c.height);
        auto picture = crop.crop(source, c.width, c.height, c.rect);
        if (c.passes) {
            ASSERT_TRUE(picture);
            EXPECT_EQ(*picture, source) << "the very same buffer, not a copy";
        } else if (picture) {
            EXPECT_NE(*picture, source);
            EXPECT_EQ((*picture)->format(), PixelFormat::i420);
            EXPECT_EQ((*picture)->width(), c.width);
            EXPECT_EQ((*picture)->height(), c.height);
        }
    }
    PictureCrop fresh;
    ASSERT_TRUE(fresh.crop(source, w, h, {0, 0, w, h}));
    EXPECT_EQ(fresh.buffersCreated(), 0u) << "a pass-through makes no buffer";
}

TEST(PictureCrop, CutsTheRectangleOutUnscaledWhenItIsWithinAPixelAndAHalfOfThePicture) {
    auto source = test::numbered(321, 241);
    auto reference = converted(source);
    struct Case {
        Rect rect;
        int width, height;
        int fromX, fromY;  // where the picture's top-left pixel comes from
    };
    const Case cases[] = {
        {{10, 20, 200, 100}, 200, 100, 10, 20},
        {{9.6, 20.4, 201.5, 98.5}, 200, 100, 10, 20},  // rounded to whole pixels, cut at the picture's size
        {{11, 13, 201, 151}, 201, 151, 11, 13},        // odd sizes and an odd corner
        {{0, 0, 320, 240}, 320, 240, 0, 0},            // a frame one pixel larger than the picture
        {{1, 1, 319, 239}, 319, 239, 1, 1},
    };
    PictureCrop crop;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rect.x << " " << c.rect.y << " to " << c.width << "x" << c.height);
        auto picture = crop.crop(source, c.width, c.height, c.rect);
        ASSERT_TRUE(picture);
        ASSERT_EQ((*picture)->format(), PixelFormat::i420);
        ASSERT_EQ((*picture)->width(), c.width);
        ASSERT_EQ((*picture)->height(), c.height);
        for (auto [x, y] : {std::pair{0, 0},
                            {c.width - 1, 0},
                            {0, c.height - 1},
                            {c.width - 1, c.height - 1},
                            {c.width / 2, c.height / 3}})
            EXPECT_EQ(lumaAt(*picture, x, y), lumaAt(reference, c.fromX + x, c.fromY + y)) << x << "," << y;
    }
}

TEST(PictureCrop, ScalesTheRectangleToThePicture) {
    // A frame of grey with a red square; the square must land where the scale puts it.
    auto source = test::solid(800, 600, {128, 128, 128});
    test::fill(*source, 200, 100, 200, 200, {220, 30, 30});
    auto red = test::luma({220, 30, 30}), grey = test::luma({128, 128, 128});
    struct Case {
        Rect rect;
        int width, height;
        Rect square;  // in the picture
    };
    const Case cases[] = {
        {{0, 0, 800, 600}, 400, 300, {100, 50, 100, 100}},            // halved
        {{100, 50, 600, 400}, 300, 200, {50, 25, 100, 100}},          // cut and halved
        {{200, 100, 200, 200}, 500, 500, {0, 0, 500, 500}},           // enlarged
        {{0, 0, 800, 600}, 399, 301, {99.75, 50.17, 99.75, 100.33}},  // odd sizes
    };
    PictureCrop crop;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rect.x << " " << c.rect.y << " to " << c.width << "x" << c.height);
        auto picture = crop.crop(source, c.width, c.height, c.rect);
        ASSERT_TRUE(picture);
        ASSERT_EQ((*picture)->width(), c.width);
        ASSERT_EQ((*picture)->height(), c.height);
        auto inside = [&](int x, int y) {
            return x > c.square.minX() + 1 && x < c.square.maxX() - 2 && y > c.square.minY() + 1 &&
                   y < c.square.maxY() - 2;
        };
        auto outside = [&](int x, int y) {
            return x < c.square.minX() - 2 || x > c.square.maxX() + 1 || y < c.square.minY() - 2 ||
                   y > c.square.maxY() + 1;
        };
        for (int y = 0; y < c.height; y += 7)
            for (int x = 0; x < c.width; x += 7) {
                if (inside(x, y)) {
                    ASSERT_NEAR(lumaAt(*picture, x, y), red, 2) << x << "," << y;
                }
                if (outside(x, y)) {
                    ASSERT_NEAR(lumaAt(*picture, x, y), grey, 2) << x << "," << y;
                }
            }
    }
}

TEST(PictureCrop, ShowsARectanglePartlyOutsideTheFrameInPlaceWithBlackAround) {
    auto source = test::solid(300, 200, {255, 255, 255});
    auto white = test::luma({255, 255, 255});
    struct Case {
        Rect rect;
        int width, height;
        Rect visible;  // the frame's part, in the picture
    };
    const Case cases[] = {
        {{-50, -20, 300, 200}, 300, 200, {50, 20, 250, 180}},      // unscaled, off the top-left
        {{100, 100, 300, 200}, 300, 200, {0, 0, 200, 100}},        // unscaled, off the bottom-right
        {{-51, 0, 300, 200}, 300, 200, {52, 0, 248, 200}},         // an odd start moves to an even one
        {{-300, -200, 600, 400}, 300, 200, {150, 100, 150, 100}},  // halved
    };
    PictureCrop crop;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x << " " << c.rect.y);
        auto picture = crop.crop(source, c.width, c.height, c.rect);
        ASSERT_TRUE(picture);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                bool in = x >= c.visible.minX() && x < c.visible.maxX() && y >= c.visible.minY() &&
                          y < c.visible.maxY();
                bool edge = std::abs(x - c.visible.minX()) < 2 || std::abs(x - c.visible.maxX()) < 2 ||
                            std::abs(y - c.visible.minY()) < 2 || std::abs(y - c.visible.maxY()) < 2;
                if (!edge) {
                    ASSERT_NEAR(lumaAt(*picture, x, y), in ? white : 16, 2) << x << "," << y;
                }
            }
    }
}

TEST(PictureCrop, AnswersNothingForWhatCannotBeCut) {
    auto source = test::solid(100, 80, {10, 20, 30});
    auto i420 = converted(source);
    struct Case {
        const char* what;
        PixelRef from;
        Rect rect;
        int width, height;
    };
    const Case cases[] = {
        {"an empty rectangle", source, {10, 10, 0, 20}, 50, 50},
        {"a negative size", source, {10, 10, 20, -20}, 50, 50},
        {"a rectangle that rounds to nothing", source, {10.2, 10, 0.2, 20}, 50, 50},
        {"a rectangle wholly outside", source, {100, 0, 50, 50}, 50, 50},
        {"a rectangle wholly above", source, {0, -60, 50, 50}, 50, 50},
        {"a coordinate not a number", source, {nan, 0, 50, 50}, 50, 50},
        {"an infinite size", source, {0, 0, infinity, 50}, 50, 50},
        {"a picture of no width", source, {0, 0, 50, 50}, 0, 50},
        {"a picture too large", source, {0, 0, 50, 50}, 50, PixelBuffer::maxSide + 1},
        {"an I420 frame to cut", i420, {0, 0, 50, 50}, 50, 50},
        {"no frame", PixelRef(), {0, 0, 50, 50}, 50, 50},
    };
    PictureCrop crop;
    for (const auto& c : cases) EXPECT_FALSE(crop.crop(c.from, c.width, c.height, c.rect)) << c.what;
    EXPECT_TRUE(crop.crop(i420, 100, 80, {0, 0, 100, 80})) << "an I420 frame that is the picture passes";
    EXPECT_TRUE(crop.crop(source, 50, 50, {-1e300, -1e300, 2e300, 2e300}))
        << "far coordinates are a value too";
}

TEST(PictureCrop, DrawsFromOnePoolPerPictureSizeAndAllocatesNothingOnceWarm) {
    auto small = test::text(640, 400), large = test::text(1000, 700);
    PictureCrop crop;
    const Rect cut{20, 20, 600, 360};
    const Rect scaled{0, 0, 1000, 700};
    const Rect partial{-40, -40, 640, 400};
    {
        // The stream holds on to a few pictures at a time: the one being encoded, a held one and the one
        // kept for sharpening.
        auto a = crop.crop(small, 600, 360, cut);
        auto b = crop.crop(large, 600, 360, scaled);
        auto c = crop.crop(small, 600, 360, partial);
        ASSERT_TRUE(a && b && c);
    }
    auto warm = crop.buffersCreated();
    {
        test::CountAllocations counted;
        std::optional<PixelRef> held, kept;
        for (int i = 0; i < 30; ++i) {
            // Sources of other sizes share the pool of the picture size.
            auto picture = crop.crop(i % 3 == 0 ? small : large, 600, 360, i % 3 == 0 ? cut : scaled);
            ASSERT_TRUE(picture);
            if (i % 5 == 0) held = picture;
            if (i % 7 == 0) {
                kept.reset();
                kept = crop.crop(small, 600, 360, partial);
            }
        }
        EXPECT_EQ(counted.count(), 0u);
    }
    EXPECT_EQ(crop.buffersCreated(), warm);

    // Another picture size makes a new pool.
    ASSERT_TRUE(crop.crop(small, 320, 200, cut));
    EXPECT_GT(crop.buffersCreated(), warm);
}

}  // namespace
}  // namespace mirl
