// The product's locale name: the value "ProductLocale" of the product key
// "SOFTWARE\Tarnwick\Halvane" (64-bit view), or what the host executable's
// export "StandaloneProductLocale" gives when the registry has no value.
#pragma once

#include "platform/win32.h"

namespace HvBase {

// The host hook: fills `buffer` (capacity `*length` characters on entry) with
// a NUL-terminated locale name and returns 0, or returns a Win32 code. It is
// exported undecorated with the C calling convention.
using StandaloneProductLocaleFn = DWORD (*)(LPWSTR buffer, DWORD* length);

// The product locale into `buffer`, whose capacity is `*length` characters.
// Returns 0 with `*length` set to the characters of the name and its
// terminator, 122 with `*length` set to the count needed, or another Win32
// code. When the product key or its value does not exist, the host hook
// answers instead, if the host exports one (its result 127 counts as none).
// 87 when `buffer` or `length` is null.
DWORD GetProductLocale(HKEY root, LPWSTR buffer, DWORD* length);

// As GetProductLocale, from the registry below `root` only. A stored value is
// valid when it is a string of exactly six characters as stored, the sixth
// the terminator (such as "en-US"); anything else gives 13.
DWORD ReadProductLocale(HKEY root, LPWSTR buffer, DWORD* length);

}  // namespace HvBase
