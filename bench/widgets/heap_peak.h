#pragma once
// Keeps the live and the highest bytes taken through operator new in the process, for
// benchmarks that report a peak of memory and tests that bound one. Include it in exactly one
// source file of a program: it replaces the global operators. Allocations the C libraries make
// with malloc (the font library's caches, SDL's surfaces while a picture is copied) are not seen.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace heap_peak {

inline std::atomic<std::ptrdiff_t> live{0};
inline std::atomic<std::ptrdiff_t> peak{0};

/// Starts a new peak from what is live now.
inline void restart() { peak.store(live.load()); }
/// The highest live bytes since restart(), beyond those live at restart().
inline std::ptrdiff_t since(std::ptrdiff_t start) { return peak.load() - start; }

// Kept out of line: inlined into operator delete, the compiler takes the free() for a mismatch.
[[gnu::noinline]] inline void* take(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) return nullptr;
    std::ptrdiff_t now = live.fetch_add(static_cast<std::ptrdiff_t>(malloc_usable_size(p))) +
                         static_cast<std::ptrdiff_t>(malloc_usable_size(p));
    std::ptrdiff_t high = peak.load();
    while (now > high && !peak.compare_exchange_weak(high, now)) {}
    return p;
}

[[gnu::noinline]] inline void give(void* p) {
    if (!p) return;
    live.fetch_sub(static_cast<std::ptrdiff_t>(malloc_usable_size(p)));
    std::free(p);
}

}  // namespace heap_peak

// Over-aligned allocations keep the library's own operators: nothing here needs them.
void* operator new(std::size_t n) {
    if (void* p = heap_peak::take(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = heap_peak::take(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return heap_peak::take(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return heap_peak::take(n); }
void operator delete(void* p) noexcept { heap_peak::give(p); }
void operator delete[](void* p) noexcept { heap_peak::give(p); }
void operator delete(void* p, std::size_t) noexcept { heap_peak::give(p); }
void operator delete[](void* p, std::size_t) noexcept { heap_peak::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heap_peak::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heap_peak::give(p); }
