// The process heap, the one heap of the emulation: blocks from the C library,
// each recorded with its size, so that HeapSize is exact and freeing a block
// the heap did not give out fails instead of corrupting memory.
//
// As documented, HeapAlloc, HeapReAlloc and HeapSize report failure by their
// result only and leave the last-error value alone. HEAP_GENERATE_EXCEPTIONS
// is not emulated: calls that ask for it fail.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/internal.h"
#include "testing.h"

namespace {

using emu::internal::Call;
using emu::internal::Inject;

bool HasFlagsBeyond(DWORD flags, DWORD known) { return (flags & ~known) != 0; }

// A 32-bit process cannot hold a block of 2 GB.
constexpr SIZE_T kLargestBlock = 0x7FFFFFFF;

// The blocks the heap gave out, with their sizes: open addressing with linear
// probing, so that recording a block allocates nothing (a map's node per
// block cost an allocation and a free on every HeapAlloc and HeapFree).
class BlockTable {
public:
    // The size of `block`, or null when the heap did not give it out.
    const SIZE_T* Find(const void* block) const {
        if (slots_.empty()) return nullptr;
        for (size_t i = Home(block);; i = Next(i)) {
            if (slots_[i].block == block) return &slots_[i].size;
            if (slots_[i].block == nullptr) return nullptr;
        }
    }

    // Records `block` with `size`, or gives an existing block the new size.
    void Set(void* block, SIZE_T size) {
        if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
        size_t i = Home(block);
        while (slots_[i].block != nullptr && slots_[i].block != block) i = Next(i);
        if (slots_[i].block == nullptr) ++count_;
        slots_[i] = Slot{block, size};
    }

    // Forgets `block` and gives its size; false when the heap did not give it out.
    bool Erase(const void* block, SIZE_T* size) {
        if (slots_.empty()) return false;
        size_t hole = Home(block);
        while (slots_[hole].block != block) {
            if (slots_[hole].block == nullptr) return false;
            hole = Next(hole);
        }
        *size = slots_[hole].size;
        --count_;
        // Moves back every later block of the run that may not stay behind
        // the hole, so that no search stops at it early.
        for (size_t i = Next(hole); slots_[i].block != nullptr; i = Next(i)) {
            const size_t home = Home(slots_[i].block);
            const bool between =
                hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
            if (!between) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole] = Slot{};
        return true;
    }

    size_t size() const { return count_; }

private:
    struct Slot {
        const void* block = nullptr;
        SIZE_T size = 0;
    };

    size_t Home(const void* block) const {
        // Fibonacci hashing: blocks are aligned, their high bits vary least.
        const uint64_t key = reinterpret_cast<uintptr_t>(block);
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift_);
    }
    size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        shift_ = 64;
        for (size_t n = slots_.size(); n > 1; n /= 2) --shift_;
        count_ = 0;
        for (const Slot& slot : old)
            if (slot.block != nullptr) Set(const_cast<void*>(slot.block), slot.size);
    }

    std::vector<Slot> slots_;  // a power of two of them, at most three quarters used
    unsigned shift_ = 64;      // 64 - log2 of the slots
    size_t count_ = 0;
};

struct Heap {
    std::mutex mutex;
    BlockTable blocks;
    SIZE_T bytes = 0;  // in `blocks`
    SIZE_T peak = 0;   // the most `bytes` came to

    void Add(SIZE_T size) {
        bytes += size;
        if (bytes > peak) peak = bytes;
    }
};

// Never destroyed: static objects of other modules may free blocks at exit.
Heap& TheHeap() {
    static Heap* heap = new Heap;
    return *heap;
}

bool IsProcessHeap(HANDLE heap) { return heap == &TheHeap(); }

bool Fails(Call call) {
    DWORD unused = 0;
    return Inject(call, nullptr, &unused);
}

// The size of a block of the heap, or false for a pointer it did not give out.
bool FindBlock(LPCVOID block, SIZE_T* size) {
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    const SIZE_T* found = heap.blocks.Find(block);
    if (found == nullptr) return false;
    *size = *found;
    return true;
}

void* NewBlock(SIZE_T bytes) {
    if (bytes > kLargestBlock) return nullptr;
    void* block = std::malloc(bytes != 0 ? bytes : 1);
    if (block == nullptr) return nullptr;
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    heap.blocks.Set(block, bytes);
    heap.Add(bytes);
    return block;
}

// Frees a block of the heap; false for a pointer it did not give out.
bool DeleteBlock(void* block) {
    {
        Heap& heap = TheHeap();
        std::lock_guard lock(heap.mutex);
        SIZE_T size = 0;
        if (!heap.blocks.Erase(block, &size)) return false;
        heap.bytes -= size;
    }
    std::free(block);
    return true;
}

void Resize(void* block, SIZE_T bytes) {
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    const SIZE_T* size = heap.blocks.Find(block);
    heap.bytes -= size != nullptr ? *size : 0;
    heap.blocks.Set(block, bytes);
    heap.Add(bytes);
}

}  // namespace

HANDLE WINAPI GetProcessHeap(void) {
    if (emu::internal::InjectLastError("GetProcessHeap")) return nullptr;
    return &TheHeap();
}

LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    if (Fails("HeapAlloc")) return nullptr;
    if (!IsProcessHeap(hHeap) || HasFlagsBeyond(dwFlags, HEAP_NO_SERIALIZE | HEAP_ZERO_MEMORY))
        return nullptr;
    void* block = NewBlock(dwBytes);
    if (block != nullptr && (dwFlags & HEAP_ZERO_MEMORY) != 0) std::memset(block, 0, dwBytes);
    return block;
}

LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
    if (Fails("HeapReAlloc")) return nullptr;
    constexpr DWORD kKnown = HEAP_NO_SERIALIZE | HEAP_ZERO_MEMORY | HEAP_REALLOC_IN_PLACE_ONLY;
    SIZE_T old_size = 0;
    if (!IsProcessHeap(hHeap) || HasFlagsBeyond(dwFlags, kKnown) || !FindBlock(lpMem, &old_size))
        return nullptr;
    if ((dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) != 0) {
        // A block shrinks where it is; it cannot grow without moving.
        if (dwBytes > old_size) return nullptr;
        Resize(lpMem, dwBytes);
        return lpMem;
    }
    void* block = NewBlock(dwBytes);
    if (block == nullptr) return nullptr;  // the old block stays as it was
    std::memcpy(block, lpMem, old_size < dwBytes ? old_size : dwBytes);
    if ((dwFlags & HEAP_ZERO_MEMORY) != 0 && dwBytes > old_size)
        std::memset(static_cast<BYTE*>(block) + old_size, 0, dwBytes - old_size);
    DeleteBlock(lpMem);
    return block;
}

SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem) {
    constexpr auto kFailed = static_cast<SIZE_T>(-1);
    if (Fails("HeapSize")) return kFailed;
    SIZE_T size = 0;
    if (!IsProcessHeap(hHeap) || HasFlagsBeyond(dwFlags, HEAP_NO_SERIALIZE) ||
        !FindBlock(lpMem, &size))
        return kFailed;
    return size;
}

BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem) {
    if (emu::internal::InjectLastError("HeapFree")) return FALSE;
    if (!IsProcessHeap(hHeap)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpMem == nullptr) return TRUE;  // as Windows does
    if (HasFlagsBeyond(dwFlags, HEAP_NO_SERIALIZE) || !DeleteBlock(lpMem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

namespace emu {
size_t HeapBlockCount() {
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    return heap.blocks.size();
}
size_t HeapBytes() {
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    return heap.bytes;
}
size_t HeapPeakBytes() {
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    return heap.peak;
}
void ResetHeapPeak() {
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    heap.peak = heap.bytes;
}
}  // namespace emu
