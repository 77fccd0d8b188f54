#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "kit/base/PixelBuffer.h"
#include "tests/picture/Allocations.h"

namespace mirl {
namespace {

TEST(PixelBuffer, LaysOutPlanesWithAlignedRowsAndChromaRoundedUp) {
    struct Case {
        PixelFormat format;
        int width, height;
        std::vector<Plane> planes;  // data left out
    };
    const Case cases[] = {
        {PixelFormat::bgra, 3, 2, {{nullptr, 64, 3, 2}}},
        {PixelFormat::bgra, 1280, 800, {{nullptr, 5120, 1280, 800}}},
        {PixelFormat::i420,
         641,
         481,
         {{nullptr, 704, 641, 481}, {nullptr, 384, 321, 241}, {nullptr, 384, 321, 241}}},
        {PixelFormat::i420, 1, 1, {{nullptr, 64, 1, 1}, {nullptr, 64, 1, 1}, {nullptr, 64, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        auto buffer = PixelBuffer::make(c.format, c.width, c.height);
        ASSERT_TRUE(buffer);
        ASSERT_EQ((*buffer)->planeCount(), int(c.planes.size()));
        const std::uint8_t* end = nullptr;
        for (int i = 0; i < (*buffer)->planeCount(); ++i) {
            auto plane = (*buffer)->plane(i);
            const auto& want = c.planes[std::size_t(i)];
            EXPECT_EQ(plane.stride, want.stride);
            EXPECT_EQ(plane.width, want.width);
            EXPECT_EQ(plane.height, want.height);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(plane.data) % PixelBuffer::rowAlignmentBytes, 0u);
            if (end) {
                EXPECT_GE(plane.data, end) << "planes overlap";
            }
            end = plane.data + plane.stride * plane.height;
        }
        EXPECT_EQ((*buffer)->plane((*buffer)->planeCount()).data, nullptr);
        EXPECT_EQ((*buffer)->plane(-1).width, 0);
    }
}

TEST(PixelBuffer, RefusesSidesOutOfRange) {
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-4, 4}, {PixelBuffer::maxSide + 1, 2}}) {
        EXPECT_FALSE(PixelBuffer::make(PixelFormat::bgra, w, h)) << w << "x" << h;
        EXPECT_FALSE(PixelBufferPool::make(PixelFormat::i420, w, h)) << w << "x" << h;
    }
}

TEST(PixelBufferPool, RecyclesReleasedBuffersWithoutAllocating) {
    auto pool = *PixelBufferPool::make(PixelFormat::i420, 640, 480);
    PixelBuffer* first = nullptr;
    {
        auto a = *pool.take();
        auto b = *pool.take();
        first = a.get();
        EXPECT_NE(a, b);
        EXPECT_EQ(pool.created(), 2u);
    }
    // Warm: taking and releasing, copying references and handing them on allocates nothing.
    test::CountAllocations counted;
    for (int i = 0; i < 100; ++i) {
        auto a = *pool.take();
        auto b = *pool.take();
        PixelRef copy = a;
        PixelRef moved = std::move(b);
        EXPECT_TRUE(a.get() == first || moved.get() == first);
    }
    EXPECT_EQ(counted.count(), 0u);
    EXPECT_EQ(pool.created(), 2u);
}

TEST(PixelBufferPool, KeepsABufferForItsLastHolderAcrossThreadsAndAfterThePoolIsGone) {
    std::optional<PixelBufferPool> pool = PixelBufferPool::make(PixelFormat::bgra, 64, 64);
    auto held = *pool->take();
    held->plane(0).data[0] = 0x5A;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([copy = held]() mutable {
            for (int i = 0; i < 1000; ++i) {
                PixelRef again = copy;
                again.reset();
            }
        });
    for (auto& t : threads) t.join();
    pool.reset();
    EXPECT_EQ(held->plane(0).data[0], 0x5A);
    EXPECT_EQ(held->width(), 64);
    held.reset();  // freed now; the address sanitizer sees it go exactly once
}

TEST(PixelBufferPool, KeepsPixelsInTheStorageGivenAndGivesEachBackOnceWhenItsLastHolderGoes) {
    /// Hands out ordinary memory and notes what is out.
    struct Noted final : PixelStorage {
        std::set<std::uint8_t*> out;
        std::size_t largest = 0;
        std::uint8_t* allocate(std::size_t bytes) noexcept override {
            auto* memory = static_cast<std::uint8_t*>(
                ::operator new[](bytes, std::align_val_t{PixelBuffer::rowAlignmentBytes}, std::nothrow));
            largest = std::max(largest, bytes);
            out.insert(memory);
            return memory;
        }
        void release(std::uint8_t* bytes) noexcept override {
            EXPECT_EQ(out.erase(bytes), 1u);
            ::operator delete[](bytes, std::align_val_t{PixelBuffer::rowAlignmentBytes});
        }
    };
    auto storage = std::make_shared<Noted>();
    std::optional<PixelBufferPool> pool = PixelBufferPool::make(PixelFormat::bgra, 100, 3, storage);
    auto first = *pool->take();
    auto second = *pool->take();
    EXPECT_EQ(storage->out, (std::set{first->plane(0).data, second->plane(0).data}));
    EXPECT_EQ(storage->largest, 3u * 448u);  // 400 bytes a row, aligned
    auto* secondMemory = second->plane(0).data;
    second.reset();
    EXPECT_EQ((*pool->take())->plane(0).data, secondMemory);  // recycled, not given back
    EXPECT_EQ(storage->out.size(), 2u);
    pool.reset();
    EXPECT_EQ(storage->out.size(), 1u) << "the free buffer went with its pool";
    std::weak_ptr<Noted> watched = storage;
    storage.reset();
    first.reset();
    EXPECT_TRUE(watched.expired()) << "the storage lived as long as its last buffer";
}

}  // namespace
}  // namespace mirl
