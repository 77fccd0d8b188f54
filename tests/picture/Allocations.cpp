/*
 * Replaces the global operator new and delete so that a test can count the allocations of its own
 * thread. The operators go through two allocate functions, which add one to whatever count the
 * thread's counter pointer names, and take memory from malloc or aligned_alloc. A CountAllocations
 * points that pointer at its own count while it lives and puts the former one back when it ends.
 * Such objects must therefore end in reverse order, on the thread that made them.
 */
#include "tests/picture/Allocations.h"

#include <cstdlib>
#include <new>

namespace mirl::test {
namespace {

// Null while nobody counts. It is constant-initialised, so allocations made before main can read
// it too.
thread_local std::size_t* counter = nullptr;

void* allocate(std::size_t bytes) {
    if (counter) ++*counter;
    // malloc may return null for zero bytes, while operator new must return a real pointer, so an
    // empty request takes one byte.
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
}

void* allocate(std::size_t bytes, std::align_val_t alignment) {
    if (counter) ++*counter;
    auto align = static_cast<std::size_t>(alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 20 bytes at 32 become 51
    // / 32 * 32 = 32. Zero bytes stay zero here and take one whole alignment unit below.
    std::size_t rounded = (bytes + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return p;
    throw std::bad_alloc();
}

}  // namespace

// With two nested counters the inner one takes over, so its allocations are not added to the outer
// count.
CountAllocations::CountAllocations() : outer_(counter) {
    counter = &count_;
}

CountAllocations::~CountAllocations() {
    counter = outer_;
}

}  // namespace mirl::test

using mirl::test::allocate;

void* operator new(std::size_t bytes) {
    return allocate(bytes);
}
void* operator new[](std::size_t bytes) {
    return allocate(bytes);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    // The function is noexcept, so an exception that left it would end the program. A failure
    // becomes the null that nothrow callers test for.
    try {
        return allocate(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return operator new(bytes, std::nothrow);
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    return allocate(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return allocate(bytes, alignment);
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocate(bytes, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return operator new(bytes, alignment, std::nothrow);
}

// Blocks from both malloc and aligned_alloc may go to free, so the delete forms need neither the
// size nor the alignment.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
