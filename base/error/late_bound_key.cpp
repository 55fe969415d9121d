/*
 * Reaches the registry through function pointers looked up at run time, so a missing library or
 * function becomes an error code for the caller. Each wrapper resolves its function on its first
 * call and keeps the answer for later ones. A key has to be opened successfully before a value is
 * queried, since the query uses the held handle.
 */
#include "base/error/late_bound_key.h"

namespace HvBase {

namespace {

// Loaded on first use and never released.
HMODULE Advapi32() {
    // Initialised once, even when several threads arrive together. A failed load is kept too:
    // later calls get null without another attempt.
    static const HMODULE module = LoadLibraryW(TEXT("Advapi32.dll"));
    return module;
}

// GetProcAddress is not asked with a null module: that would search the
// executable instead.
template <typename Function>
Function Resolve(const char* name) {
    const HMODULE module = Advapi32();
    if (module == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

DWORD LateRegOpenKeyEx(HKEY root, LPCWSTR sub_key, DWORD options, REGSAM access, PHKEY key) {
    static const auto function = Resolve<decltype(&RegOpenKeyExW)>("RegOpenKeyExW");
    if (function == nullptr) return ERROR_PROC_NOT_FOUND;
    return static_cast<DWORD>(function(root, sub_key, options, access, key));
}

DWORD LateRegQueryValueEx(HKEY key, LPCWSTR name, LPDWORD type, LPBYTE data, LPDWORD size) {
    static const auto function = Resolve<decltype(&RegQueryValueExW)>("RegQueryValueExW");
    if (function == nullptr) return ERROR_PROC_NOT_FOUND;
    return static_cast<DWORD>(function(key, name, nullptr, type, data, size));
}

DWORD LateRegCloseKey(HKEY key) {
    static const auto function = Resolve<decltype(&RegCloseKey)>("RegCloseKey");
    if (function == nullptr) return ERROR_PROC_NOT_FOUND;
    return static_cast<DWORD>(function(key));
}

}  // namespace

DWORD LateBoundKey::Open(HKEY root, LPCWSTR sub_key, DWORD options, REGSAM access) {
    // The old key goes even if the open below fails, so a failed call leaves none held.
    Close();
    // Kept only on success, so that a failed open never leaves a handle to close.
    HKEY opened = nullptr;
    const DWORD result = LateRegOpenKeyEx(root, sub_key, options, access, &opened);
    if (result == ERROR_SUCCESS) key_.Reset(opened);
    return result;
}

DWORD LateBoundKey::QueryString(LPCWSTR name, LPWSTR buffer, DWORD* length) {
    // The registry counts bytes: 16 characters are passed as 32, and a stored "en-US" with its
    // terminator comes back as 12, giving 6.
    DWORD bytes = *length * static_cast<DWORD>(sizeof(WCHAR));
    *length = 0;
    DWORD type = 0;
    const DWORD result =
        LateRegQueryValueEx(key_.Get(), name, &type, reinterpret_cast<LPBYTE>(buffer), &bytes);
    if (result != ERROR_SUCCESS) return result;
    // The text may be stored without a terminator, so callers must check for one.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    *length = bytes / static_cast<DWORD>(sizeof(WCHAR));
    return ERROR_SUCCESS;
}

void LateBoundKeyTraits::Close(HKEY key) { LateRegCloseKey(key); }

}  // namespace HvBase
