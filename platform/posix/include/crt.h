// The Microsoft C run-time functions the library calls: locale objects and
// bounded printf-style formatting with the Microsoft conventions, narrow and
// UTF-16. Included by the emulation's windows.h.
#pragma once

#include <clocale>  // LC_ALL
#include <cstdarg>
#include <cstddef>

// A locale object of the C run-time, opaque to callers. A null one stands for
// the current C run-time locale, which the emulation keeps at "C".
typedef struct win32emu_crt_locale* _locale_t;

// Creates a locale object for `category`, which must be LC_ALL. `locale` is
// "C", "" (the user's default, which is "C" here) or a name msvcrt takes for
// Russian ("Russian", "Russian_Russia", "Russian_Russia.1251", "rus", "ru", in
// any case): code page 1251 and a decimal comma. Returns null for anything else.
WIN32EMU_API _locale_t _create_locale(int category, const char* locale);
// Frees a locale object; null is ignored.
WIN32EMU_API void _free_locale(_locale_t locale);

// Bounded formatting as msvcrt does it. Writes at most `count` units to
// `buffer` and returns the count of units written when the text fits, followed
// by a NUL when there is room (none when the text fills the buffer exactly).
// Returns -1 when the text does not fit: the buffer then holds its first
// `count` units and formatting stopped there (a later %n stores nothing).
// Returns -1 with errno set when the text cannot be formatted: a null format
// (EINVAL), a string argument of the other width with a character that the
// locale's code page lacks (EILSEQ; the text so far is NUL-terminated if there
// is room). A null `buffer` only measures, as the count-only functions do.
//
// The format: flags "-+ #0", width and precision, either of them "*"; sizes h,
// l, ll, w, I32, I64, j, and I, z, t (before d i o u x X only), and L F N,
// which change nothing. Conversions d i u o x X c C s S p n e E f g G and "%%".
// An unknown conversion character ends the conversion, which prints nothing,
// and is then read as ordinary text; a format that ends inside a conversion
// ends the text there. %a and %A, which the emulation does not format, fail
// with EINVAL.
//
// Arguments: integers keep Windows' widths (%ld is 32-bit); I, z and t are
// pointer-sized (64-bit here, 32-bit on Windows), floating-point arguments are
// double, also with L. %s takes a string of the format's width and %S one of
// the other; h asks for a narrow one, l and w for a wide one; the same holds
// for %c and %C. A null string prints "(null)"; a character that the code page
// lacks prints nothing. %p prints all hex digits of a pointer in upper case (16
// here, 8 on 32-bit Windows) as text: precision cuts it, '0' does not pad it.
// %n stores the count of units so far in an int, a short with h, a 64-bit
// integer with ll, I64 or j (Wine's msvcrt stores an int for all of them).
//
// Numbers: floating-point values print exact decimal digits, rounded half away
// from zero, with exponents of at least three digits. Infinities and NaNs
// print as "1.#INF", "1.#QNAN" and, with the sign bit, "-1.#IND", rounded and
// zero-filled to the precision as if their letters were digits. The decimal
// separator, in these too, comes from the locale.
WIN32EMU_API int _vsnprintf_l(char* buffer, size_t count, const char* format, _locale_t locale,
                              va_list args);
WIN32EMU_API int _vsnwprintf_l(WCHAR* buffer, size_t count, const WCHAR* format, _locale_t locale,
                               va_list args);

// The length in units that the text would need, or -1 (errno set) when it
// cannot be formatted, as above.
WIN32EMU_API int _vscprintf_l(const char* format, _locale_t locale, va_list args);
WIN32EMU_API int _vscwprintf_l(const WCHAR* format, _locale_t locale, va_list args);
