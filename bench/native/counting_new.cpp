#include "bench/native/counting_new.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
namespace {

// Per thread, so that counting costs an allocation one increment: the
// benchmarks count on the thread that runs them.
thread_local size_t t_allocations = 0;
std::atomic<bool> g_count_bytes{false};
std::atomic<size_t> g_bytes{0};
std::atomic<size_t> g_peak{0};

void* Allocate(size_t size) {
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    ++t_allocations;
    if (g_count_bytes.load(std::memory_order_relaxed)) {
        // The usable size on both sides, so that the count returns to where it was.
        const size_t size_held = malloc_usable_size(p);
        const size_t held = g_bytes.fetch_add(size_held) + size_held;
        size_t peak = g_peak.load(std::memory_order_relaxed);
        while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
        }
    }
    return p;
}

void Release(void* p) noexcept {
    if (p == nullptr) return;
    // A block given out before the count began is not in it.
    if (g_count_bytes.load(std::memory_order_relaxed)) {
        const size_t size = malloc_usable_size(p);
        size_t held = g_bytes.load(std::memory_order_relaxed);
        while (!g_bytes.compare_exchange_weak(held, held >= size ? held - size : 0)) {
        }
    }
    std::free(p);
}

}  // namespace

NewCounts CurrentNewCounts() { return {t_allocations, g_bytes.load(), g_peak.load()}; }

void ResetNewPeak() { g_peak.store(g_bytes.load()); }

CountHeldBytes::CountHeldBytes() {
    g_bytes.store(0);
    g_peak.store(0);
    g_count_bytes.store(true);
}

CountHeldBytes::~CountHeldBytes() { g_count_bytes.store(false); }

}  // namespace bench

void* operator new(size_t size) { return bench::Allocate(size); }
void* operator new[](size_t size) { return bench::Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return bench::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return bench::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { bench::Release(p); }
void operator delete[](void* p) noexcept { bench::Release(p); }
void operator delete(void* p, size_t) noexcept { bench::Release(p); }
void operator delete[](void* p, size_t) noexcept { bench::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { bench::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { bench::Release(p); }
