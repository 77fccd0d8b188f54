#pragma once
// Pictures in memory: a captured frame (BGRA) or a picture ready for the encoder (I420), shared by
// reference between the capture, the crop and the encoder, and recycled through pools.
//
// Threads: a buffer's pixels belong to whoever holds its references; the holders agree among themselves
// who writes (in practice only the code that took it from a pool writes, before handing it on).
// References may be copied and released on any thread, and a buffer goes back to its pool on the thread
// that lets go of the last one. A pool is used from one thread at a time; its buffers outlive it.
//
// Nothing here throws. Memory that cannot be had is an absent buffer.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace mirl {

enum class PixelFormat : std::uint8_t {
    /// One plane of 4 bytes a pixel: blue, green, red and a byte that is ignored. This is X11's 32-bit
    /// ZPixmap on a little-endian machine.
    bgra,
    /// Three planes: Y' of width x height, then Cb and Cr of half the width and half the height, each
    /// rounded up. BT.601 coefficients, limited range (Y' 16 to 235); the encoder signals exactly that.
    i420,
};

/// A view of one plane. Rows are `stride` bytes apart; `width` counts samples, not bytes.
struct Plane {
    std::uint8_t* data = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
};

class PixelRef;
class PixelBufferPool;

/// Where a pool's buffers keep their pixels when ordinary memory will not do: memory that another
/// process reads or writes too, such as a segment shared with the window server.
///
/// Threads: `allocate` on the thread that takes from the pool; `release` on whichever thread lets go
/// of a buffer last. Pools and their buffers keep the storage alive while any buffer of it exists.
class PixelStorage {
  public:
    virtual ~PixelStorage() = default;
    /// `bytes` of memory whose start is aligned to `PixelBuffer::rowAlignmentBytes`; null when there is
    /// none to be had.
    virtual std::uint8_t* allocate(std::size_t bytes) noexcept = 0;
    /// Gives back what `allocate` gave.
    virtual void release(std::uint8_t* bytes) noexcept = 0;
};

/// One picture's pixels, owned by the buffer. Made by a pool or by `make`, and reached only through a
/// `PixelRef`; it is freed, or returned to its pool, when the last reference goes.
class PixelBuffer {
  public:
    /// The longest side a buffer may have, in pixels.
    static constexpr int maxSide = 16'384;
    /// Every plane's rows start on a multiple of this many bytes, as the SIMD converters prefer.
    static constexpr std::size_t rowAlignmentBytes = 64;

    /// A buffer of its own, in no pool. Nothing when a side is below 1 or above `maxSide`, or when the
    /// memory cannot be had. The pixels are not initialised.
    static std::optional<PixelRef> make(PixelFormat format, int width, int height);

    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    PixelFormat format() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }
    /// 1 for BGRA, 3 for I420.
    int planeCount() const { return format_ == PixelFormat::bgra ? 1 : 3; }
    /// Plane `index` (0 for BGRA; 0 = Y', 1 = Cb, 2 = Cr for I420). An empty plane (no data, no size)
    /// for an index outside 0 to `planeCount()` - 1.
    Plane plane(int index) const;

  private:
    friend class PixelRef;
    friend class PixelBufferPool;
    struct Home;
    struct FreeStorage {
        FreeStorage() noexcept : storage(nullptr) {}
        explicit FreeStorage(PixelStorage* from) noexcept : storage(from) {}
        PixelStorage* storage;  ///< Ordinary memory when none.
        void operator()(std::uint8_t* bytes) const;
    };

    PixelBuffer(PixelFormat format, int width, int height, std::shared_ptr<Home> home);
    static bool validSize(int width, int height);
    static std::unique_ptr<PixelBuffer> allocate(PixelFormat format, int width, int height,
                                                 std::shared_ptr<Home> home,
                                                 std::shared_ptr<PixelStorage> storage = nullptr);
    static void release(PixelBuffer* buffer);

    PixelFormat format_;
    int width_;
    int height_;
    int strides_[3] = {};
    std::size_t offsets_[3] = {};
    std::shared_ptr<PixelStorage> storageOwner_;  ///< Declared first, so that it outlives the memory.
    std::unique_ptr<std::uint8_t, FreeStorage> storage_;
    std::atomic<int> references_{0};
    std::shared_ptr<Home> home_;  ///< The pool it returns to; none for a buffer of its own.
};

/// A counted reference to a buffer, copied freely between threads. Copying and releasing allocate
/// nothing. An empty reference (default-constructed or moved from) refers to nothing.
class PixelRef {
  public:
    PixelRef() = default;
    PixelRef(const PixelRef& other) noexcept;
    PixelRef(PixelRef&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = nullptr; }
    PixelRef& operator=(PixelRef other) noexcept {
        std::swap(buffer_, other.buffer_);
        return *this;
    }
    ~PixelRef() { reset(); }

    void reset() noexcept;
    PixelBuffer* get() const { return buffer_; }
    PixelBuffer& operator*() const { return *buffer_; }
    PixelBuffer* operator->() const { return buffer_; }
    explicit operator bool() const { return buffer_ != nullptr; }
    /// The same buffer, not equal pixels.
    bool operator==(const PixelRef& other) const { return buffer_ == other.buffer_; }

  private:
    friend class PixelBuffer;
    friend class PixelBufferPool;
    /// Takes the first reference of a buffer that has none.
    explicit PixelRef(PixelBuffer* adopted) noexcept;
    PixelBuffer* buffer_ = nullptr;
};

/// Hands out buffers of one format and size, and takes each back when its last reference goes, so
/// that once as many buffers exist as are in use at a time, taking one allocates nothing at all.
/// Buffers still referenced when the pool goes stay valid and are freed when released.
class PixelBufferPool {
  public:
    /// A pool for this size; nothing when a side is below 1 or above `PixelBuffer::maxSide`. Its buffers
    /// keep their pixels in `storage` when one is given, in ordinary memory otherwise.
    static std::optional<PixelBufferPool> make(PixelFormat format, int width, int height,
                                               std::shared_ptr<PixelStorage> storage = nullptr);

    PixelBufferPool(PixelBufferPool&&) noexcept = default;
    PixelBufferPool& operator=(PixelBufferPool&& other) noexcept;
    PixelBufferPool(const PixelBufferPool&) = delete;
    PixelBufferPool& operator=(const PixelBufferPool&) = delete;
    ~PixelBufferPool();

    /// A free buffer, or a new one when none is free. Its pixels are what its last user left. Nothing
    /// when the memory cannot be had, or from a pool that was moved from.
    std::optional<PixelRef> take();

    PixelFormat format() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }
    /// Buffers this pool has allocated in all. Steady use keeps the figure still.
    std::size_t created() const { return created_; }
    /// Buffers of this pool that are referenced now, wherever their holders are.
    std::size_t inUse() const;

  private:
    PixelBufferPool(PixelFormat format, int width, int height);
    /// Frees the free buffers and lets those still out free themselves.
    void close() noexcept;

    PixelFormat format_;
    int width_;
    int height_;
    std::size_t created_ = 0;
    std::shared_ptr<PixelBuffer::Home> home_;
    std::shared_ptr<PixelStorage> storage_;
};

}  // namespace mirl
