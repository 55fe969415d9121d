// LocalAlloc and LocalFree: fixed blocks, counted so that tests can see that
// every block a call handed out was given back.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "core/internal.h"
#include "testing.h"

namespace {
// Backs each allocation with malloc and keeps its address in a set guarded by one mutex, which
// LocalFree consults first, so that a pointer not in the set is refused instead of reaching free.
std::mutex g_mutex;
std::unordered_set<void*> g_blocks;
}  // namespace

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    if (emu::internal::InjectLastError("LocalAlloc")) return nullptr;
    if ((uFlags & ~static_cast<UINT>(LMEM_ZEROINIT)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A request for zero bytes still takes one, since malloc(0) may return null, which would read
    // as out of memory.
    void* block = std::malloc(uBytes != 0 ? uBytes : 1);
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if ((uFlags & LMEM_ZEROINIT) != 0) std::memset(block, 0, uBytes);
    try {
        std::lock_guard lock(g_mutex);
        g_blocks.insert(block);
    } catch (const std::bad_alloc&) {
        std::free(block);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return block;
}

HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    if (hMem == nullptr) return nullptr;
    {
        std::lock_guard lock(g_mutex);
        // The address leaves the set before the free: afterwards malloc may give it to another
        // thread, whose new entry this would erase.
        if (g_blocks.erase(hMem) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return hMem;
        }
    }
    std::free(hMem);
    return nullptr;
}

namespace emu {
size_t LocalBlockCount() {
    std::lock_guard lock(g_mutex);
    return g_blocks.size();
}
}  // namespace emu
