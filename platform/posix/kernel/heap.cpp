// The process heap, the one heap of the emulation: blocks from the C library,
// each recorded with its size, so that HeapSize is exact and freeing a block
// the heap did not give out fails instead of corrupting memory.
//
// As documented, HeapAlloc, HeapReAlloc and HeapSize report failure by their
// result only and leave the last-error value alone. HEAP_GENERATE_EXCEPTIONS
// is not emulated: calls that ask for it fail.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/internal.h"
#include "testing.h"

namespace {

using emu::internal::Call;
using emu::internal::Inject;

bool HasFlagsBeyond(DWORD flags, DWORD known) { return (flags & ~known) != 0; }

// A 32-bit process cannot hold a block of 2 GB.
constexpr SIZE_T kLargestBlock = 0x7FFFFFFF;

struct Heap {
    std::mutex mutex;
    std::unordered_map<void*, SIZE_T> blocks;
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
    auto it = heap.blocks.find(const_cast<void*>(block));
    if (it == heap.blocks.end()) return false;
    *size = it->second;
    return true;
}

void* NewBlock(SIZE_T bytes) {
    if (bytes > kLargestBlock) return nullptr;
    void* block = std::malloc(bytes != 0 ? bytes : 1);
    if (block == nullptr) return nullptr;
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    heap.blocks[block] = bytes;
    heap.Add(bytes);
    return block;
}

// Frees a block of the heap; false for a pointer it did not give out.
bool DeleteBlock(void* block) {
    {
        Heap& heap = TheHeap();
        std::lock_guard lock(heap.mutex);
        auto it = heap.blocks.find(block);
        if (it == heap.blocks.end()) return false;
        heap.bytes -= it->second;
        heap.blocks.erase(it);
    }
    std::free(block);
    return true;
}

void Resize(void* block, SIZE_T bytes) {
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    SIZE_T& size = heap.blocks[block];
    heap.bytes -= size;
    size = bytes;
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
