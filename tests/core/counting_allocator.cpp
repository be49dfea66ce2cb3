// Replaces the ordinary operator new and delete of the test program so that
// a test can see what a call holds at its worst, not only what it returns.
// Each block carries its size in a header; aligned forms are left to the
// library, which pairs them with its own delete.
#include "tests/core/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> gHeld{0};
std::atomic<std::size_t> gPeak{0};

constexpr std::size_t kHeader = alignof(std::max_align_t);

void* take(std::size_t bytes) {
    auto* block = static_cast<unsigned char*>(std::malloc(bytes + kHeader));
    if (!block) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = bytes;
    const std::size_t held = gHeld.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::size_t peak = gPeak.load(std::memory_order_relaxed);
    while (held > peak && !gPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
    return block + kHeader;
}

void give(void* p) {
    if (!p) return;
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    gHeld.fetch_sub(*reinterpret_cast<std::size_t*>(block), std::memory_order_relaxed);
    std::free(block);
}

void* takeOrThrow(std::size_t bytes) {
    if (void* p = take(bytes)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace viewer::testing {

std::size_t heldBytes() { return gHeld.load(); }
std::size_t peakBytes() { return gPeak.load(); }
void resetPeakBytes() { gPeak.store(gHeld.load()); }

}  // namespace viewer::testing

void* operator new(std::size_t bytes) { return takeOrThrow(bytes); }
void* operator new[](std::size_t bytes) { return takeOrThrow(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return take(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return take(bytes); }
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give(p); }
