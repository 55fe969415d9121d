// The locale objects of the emulated C run-time, for the run-time's own
// sources: what formatting takes from a locale.
#pragma once

#include <windows.h>

#include <optional>

struct win32emu_crt_locale {
    char decimal_point;
    UINT code_page;  // 1251, or 0 for the "C" locale, which maps 0..0xFF to U+0000..U+00FF
};

namespace emu::internal {

// The locale a formatting call works with: the "C" locale for null.
const win32emu_crt_locale& CrtLocale(_locale_t locale);

// The byte of `unit` in the locale's code page; nothing when it has none.
std::optional<char> NarrowChar(const win32emu_crt_locale& locale, WCHAR unit);
// The UTF-16 unit of `byte` in the locale's code page.
WCHAR WideChar(const win32emu_crt_locale& locale, char byte);

}  // namespace emu::internal
