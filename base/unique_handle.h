// The one owner of every handle the code keeps: a registry key, a kernel
// object, a file, a heap or LocalAlloc block, a C run-time locale, a module.
#pragma once

#include <utility>

#include "base/last_error_guard.h"
#include "platform/win32.h"

namespace HvBase {

// Whether closing the handle keeps the thread's last-error value: needed where
// a function leaves a code there for its caller and its owners close on the
// way out. The library's own owners need not, so they add no platform call:
// the trace's live inside a trace operation, which restores the value itself,
// and the message-text lookup's may change it, as that lookup never keeps it.
enum class LastError { kMayChange, kKept };

// Owns one handle of the kind `Traits` describes:
//   using Type = ...;              the handle's type
//   static Type Invalid();         the value that owns nothing
//   static void Close(Type);       releases a valid handle; its result is not examined
// Movable, not copyable. A closed or moved-from owner holds the invalid value;
// the destructor closes what it still holds, with one platform call.
template <typename Traits, LastError kRule = LastError::kMayChange>
class UniqueHandle {
public:
    using Type = typename Traits::Type;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Type handle) noexcept : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    ~UniqueHandle() { Reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Type Get() const noexcept { return handle_; }
    bool IsValid() const noexcept { return handle_ != Traits::Invalid(); }

    // Takes `handle` and closes the one held before, if any: the member holds
    // the new value before the old one is closed.
    void Reset(Type handle = Traits::Invalid()) noexcept {
        const Type old = std::exchange(handle_, handle);
        if (old == Traits::Invalid()) return;
        if constexpr (kRule == LastError::kKept) {
            const LastErrorGuard keep;
            Traits::Close(old);
        } else {
            Traits::Close(old);
        }
    }
    // Hands the handle on unclosed and holds the invalid value.
    [[nodiscard]] Type Release() noexcept { return std::exchange(handle_, Traits::Invalid()); }

private:
    Type handle_ = Traits::Invalid();
};

// ---------------------------------------------------------------- traits

struct RegistryKeyTraits {
    using Type = HKEY;
    static Type Invalid() { return nullptr; }
    static void Close(Type key) { RegCloseKey(key); }
};

// Kernel objects whose creation reports failure with null (mutexes, events).
struct KernelHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return nullptr; }
    static void Close(Type handle) { CloseHandle(handle); }
};

// Files, whose creation reports failure with INVALID_HANDLE_VALUE.
struct FileHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Type handle) { CloseHandle(handle); }
};

// A block of the process heap.
template <typename T = void>
struct HeapBlockTraits {
    using Type = T*;
    static Type Invalid() { return nullptr; }
    static void Close(Type block) { HeapFree(GetProcessHeap(), 0, block); }
};

// A LocalAlloc block, such as the text FormatMessageW allocates.
template <typename T = void>
struct LocalBlockTraits {
    using Type = T*;
    static Type Invalid() { return nullptr; }
    static void Close(Type block) { LocalFree(block); }
};

struct LocaleTraits {
    using Type = _locale_t;
    static Type Invalid() { return nullptr; }
    static void Close(Type locale) { _free_locale(locale); }
};

// A module loaded with LoadLibraryW or LoadLibraryExW.
struct ModuleTraits {
    using Type = HMODULE;
    static Type Invalid() { return nullptr; }
    static void Close(Type module) { FreeLibrary(module); }
};

using UniqueRegistryKey = UniqueHandle<RegistryKeyTraits>;
using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
using UniqueFileHandle = UniqueHandle<FileHandleTraits>;
template <typename T = void>
using UniqueHeapBlock = UniqueHandle<HeapBlockTraits<T>>;
template <typename T = void>
using UniqueLocalBlock = UniqueHandle<LocalBlockTraits<T>>;
using UniqueLocale = UniqueHandle<LocaleTraits>;
using UniqueModule = UniqueHandle<ModuleTraits>;

}  // namespace HvBase
