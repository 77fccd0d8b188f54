#include "kit/base/PixelBuffer.h"

#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace mirl {
namespace {

constexpr std::align_val_t storageAlignment{PixelBuffer::rowAlignmentBytes};
constexpr int bgraBytesPerPixel = 4;

int alignedRow(int bytes) {
    constexpr int alignment = int(PixelBuffer::rowAlignmentBytes);
    return (bytes + alignment - 1) / alignment * alignment;
}

}  // namespace

/// What a pool shares with its buffers: the free list that released buffers go back to.
struct PixelBuffer::Home {
    std::mutex mutex;
    bool open = true;
    /// Kept as large as the number of buffers made, so that a release never allocates.
    std::vector<PixelBuffer*> free;
};

void PixelBuffer::FreeStorage::operator()(std::uint8_t* bytes) const {
    if (storage)
        storage->release(bytes);
    else
        ::operator delete[](bytes, storageAlignment);
}

PixelBuffer::PixelBuffer(PixelFormat format, int width, int height, std::shared_ptr<Home> home)
    : format_(format), width_(width), height_(height), home_(std::move(home)) {
    if (format == PixelFormat::bgra) {
        strides_[0] = alignedRow(width * bgraBytesPerPixel);
        return;
    }
    int chromaWidth = (width + 1) / 2;
    int chromaHeight = (height + 1) / 2;
    strides_[0] = alignedRow(width);
    strides_[1] = strides_[2] = alignedRow(chromaWidth);
    offsets_[1] = std::size_t(strides_[0]) * std::size_t(height);
    offsets_[2] = offsets_[1] + std::size_t(strides_[1]) * std::size_t(chromaHeight);
}

bool PixelBuffer::validSize(int width, int height) {
    return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide;
}

std::unique_ptr<PixelBuffer> PixelBuffer::allocate(PixelFormat format, int width, int height,
                                                   std::shared_ptr<Home> home,
                                                   std::shared_ptr<PixelStorage> storage) {
    std::unique_ptr<PixelBuffer> buffer(new (std::nothrow)
                                            PixelBuffer(format, width, height, std::move(home)));
    if (!buffer) return nullptr;
    std::size_t bytes = format == PixelFormat::bgra ? std::size_t(buffer->strides_[0]) * std::size_t(height)
                                                    : buffer->offsets_[2] + std::size_t(buffer->strides_[2]) *
                                                                                std::size_t((height + 1) / 2);
    if (storage) {
        std::uint8_t* memory = storage->allocate(bytes);
        if (!memory) return nullptr;
        buffer->storage_ = std::unique_ptr<std::uint8_t, FreeStorage>(memory, FreeStorage{storage.get()});
        buffer->storageOwner_ = std::move(storage);
        return buffer;
    }
    buffer->storage_.reset(
        static_cast<std::uint8_t*>(::operator new[](bytes, storageAlignment, std::nothrow)));
    if (!buffer->storage_) return nullptr;
    return buffer;
}

std::optional<PixelRef> PixelBuffer::make(PixelFormat format, int width, int height) {
    if (!validSize(width, height)) return std::nullopt;
    auto buffer = allocate(format, width, height, nullptr);
    if (!buffer) return std::nullopt;
    return PixelRef(buffer.release());
}

Plane PixelBuffer::plane(int index) const {
    if (index < 0 || index >= planeCount()) return {};
    auto i = std::size_t(index);
    bool chroma = index > 0;
    return Plane{storage_.get() + offsets_[i], strides_[i], chroma ? (width_ + 1) / 2 : width_,
                 chroma ? (height_ + 1) / 2 : height_};
}

void PixelBuffer::release(PixelBuffer* buffer) {
    if (buffer->references_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (auto& home = buffer->home_) {
        std::lock_guard lock(home->mutex);
        if (home->open) {
            home->free.push_back(buffer);
            return;
        }
    }
    delete buffer;
}

PixelRef::PixelRef(PixelBuffer* adopted) noexcept : buffer_(adopted) {
    buffer_->references_.store(1, std::memory_order_relaxed);
}

PixelRef::PixelRef(const PixelRef& other) noexcept : buffer_(other.buffer_) {
    if (buffer_) buffer_->references_.fetch_add(1, std::memory_order_relaxed);
}

void PixelRef::reset() noexcept {
    if (buffer_) PixelBuffer::release(std::exchange(buffer_, nullptr));
}

PixelBufferPool::PixelBufferPool(PixelFormat format, int width, int height)
    : format_(format), width_(width), height_(height) {}

std::optional<PixelBufferPool> PixelBufferPool::make(PixelFormat format, int width, int height,
                                                     std::shared_ptr<PixelStorage> storage) {
    if (!PixelBuffer::validSize(width, height)) return std::nullopt;
    PixelBufferPool pool(format, width, height);
    pool.storage_ = std::move(storage);
    try {
        pool.home_ = std::make_shared<PixelBuffer::Home>();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return pool;
}

PixelBufferPool& PixelBufferPool::operator=(PixelBufferPool&& other) noexcept {
    if (this == &other) return *this;
    close();
    format_ = other.format_;
    width_ = other.width_;
    height_ = other.height_;
    created_ = other.created_;
    home_ = std::move(other.home_);
    storage_ = std::move(other.storage_);
    return *this;
}

PixelBufferPool::~PixelBufferPool() {
    close();
}

void PixelBufferPool::close() noexcept {
    if (!home_) return;
    std::vector<PixelBuffer*> free;
    {
        std::lock_guard lock(home_->mutex);
        home_->open = false;
        free.swap(home_->free);
    }
    for (auto* buffer : free) delete buffer;
    home_.reset();
}

std::size_t PixelBufferPool::inUse() const {
    if (!home_) return 0;
    std::lock_guard lock(home_->mutex);
    return created_ - home_->free.size();
}

std::optional<PixelRef> PixelBufferPool::take() {
    if (!home_) return std::nullopt;
    {
        std::lock_guard lock(home_->mutex);
        if (!home_->free.empty()) {
            auto* buffer = home_->free.back();
            home_->free.pop_back();
            return PixelRef(buffer);
        }
    }
    auto buffer = PixelBuffer::allocate(format_, width_, height_, home_, storage_);
    if (!buffer) return std::nullopt;
    {
        std::lock_guard lock(home_->mutex);
        try {
            home_->free.reserve(created_ + 1);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
    }
    ++created_;
    return PixelRef(buffer.release());
}

}  // namespace mirl
