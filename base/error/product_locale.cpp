/*
 * Finds the locale name in the registry first and asks the host executable only when the key or
 * value is absent. Both sources write to the caller's buffer and report through the same length,
 * which is capacity on entry and character count on success. Whatever either source delivers is
 * checked for a terminator before success is returned.
 */
#include "base/error/product_locale.h"

#include "base/error/late_bound_key.h"

namespace HvBase {

namespace {

const WCHAR kProductKey[] = TEXT("SOFTWARE\\Tarnwick\\Halvane");
const WCHAR kProductLocaleValue[] = TEXT("ProductLocale");
constexpr REGSAM kProductKeyAccess = KEY_READ | KEY_WOW64_64KEY;
constexpr DWORD kStoredCapacity = 16;
constexpr DWORD kLocaleUnits = 6;  // five characters and the terminator

StandaloneProductLocaleFn FindHostHook() {
    // A null module name means the executable of the process, so the export is sought there even
    // when this code runs in a DLL.
    const FARPROC hook = GetProcAddress(GetModuleHandleW(nullptr), "StandaloneProductLocale");
    return reinterpret_cast<StandaloneProductLocaleFn>(reinterpret_cast<void*>(hook));
}

bool HasTerminator(LPCWSTR text, DWORD capacity) {
    for (DWORD i = 0; i < capacity; ++i)
        if (text[i] == 0) return true;
    return false;
}

// The hook's result; 127 when the host exports none. A name that the hook
// leaves without a terminator inside the buffer is malformed (13), so that no
// reader runs past the buffer.
DWORD AskHostHook(LPWSTR buffer, DWORD* length) {
    const StandaloneProductLocaleFn hook = FindHostHook();
    if (hook == nullptr) return ERROR_PROC_NOT_FOUND;
    // Saved before the call because the hook may overwrite the length, while the check needs the
    // buffer's real size.
    const DWORD capacity = *length;
    const DWORD result = hook(buffer, length);
    if (result == ERROR_SUCCESS && !HasTerminator(buffer, capacity)) return ERROR_INVALID_DATA;
    return result;
}

}  // namespace

DWORD GetProductLocale(HKEY root, LPWSTR buffer, DWORD* length) {
    if (buffer == nullptr || length == nullptr) return ERROR_INVALID_PARAMETER;
    const DWORD read = ReadProductLocale(root, buffer, length);
    // A malformed value (13) or a short buffer (122) is returned as it is. On the absent path the
    // length is still untouched, so the hook sees the full capacity.
    if (read != ERROR_FILE_NOT_FOUND && read != ERROR_PATH_NOT_FOUND) return read;
    const DWORD hooked = AskHostHook(buffer, length);
    return hooked == ERROR_PROC_NOT_FOUND ? read : hooked;
}

DWORD ReadProductLocale(HKEY root, LPWSTR buffer, DWORD* length) {
    if (buffer == nullptr || length == nullptr) return ERROR_INVALID_PARAMETER;
    LateBoundKey key;
    if (const DWORD opened = key.Open(root, kProductKey, 0, kProductKeyAccess); opened != 0)
        return opened;
    WCHAR stored[kStoredCapacity] = {};
    DWORD stored_length = kStoredCapacity;
    if (const DWORD read = key.QueryString(kProductLocaleValue, stored, &stored_length); read != 0)
        return read;
    // "en-US" with its terminator counts 6 and passes; "de" with its terminator counts 3 and gives
    // 13.
    if (stored_length != kLocaleUnits || stored[kLocaleUnits - 1] != 0) return ERROR_INVALID_DATA;
    if (*length < kLocaleUnits) {
        *length = kLocaleUnits;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    *length = kLocaleUnits;
    lstrcpynW(buffer, stored, kLocaleUnits);
    return ERROR_SUCCESS;
}

}  // namespace HvBase
