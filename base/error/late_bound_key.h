// A registry key read through RegOpenKeyExW, RegQueryValueExW and RegCloseKey
// as resolved at run time from "Advapi32.dll", not through the registry layer.
#pragma once

#include "base/unique_handle.h"
#include "platform/win32.h"

namespace HvBase {

// A key closed through the late-bound RegCloseKey.
struct LateBoundKeyTraits {
    using Type = HKEY;
    static Type Invalid() { return nullptr; }
    static void Close(Type key);
};

// Owns one open key (null while none is open) and closes it when destroyed.
// When "Advapi32.dll" or one of the three functions cannot be found, every
// operation that needs it returns 127.
class LateBoundKey {
public:
    // Closes any open key, then opens `sub_key` below `root`. Returns the
    // registry's code.
    DWORD Open(HKEY root, LPCWSTR sub_key, DWORD options, REGSAM access);
    // Reads the string value `name` (REG_SZ or REG_EXPAND_SZ, not expanded)
    // into `buffer` of `*length` characters. On 0, `*length` is the number of
    // characters as stored, any terminator included; on failure it is 0. A
    // value of another type gives 13.
    DWORD QueryString(LPCWSTR name, LPWSTR buffer, DWORD* length);
    void Close() { key_.Reset(); }

private:
    UniqueHandle<LateBoundKeyTraits> key_;
};

}  // namespace HvBase
