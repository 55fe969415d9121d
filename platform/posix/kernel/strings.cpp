// String functions of kernel32 and the C run-time, for UTF-16 text.
#include <cerrno>

#include "core/internal.h"

// Measures, compares, copies and parses zero-terminated UTF-16 text, each function standing alone.
// Null pointers given to the lstr functions count as empty text, or make the copy return null.
// wcstoul keeps its result within 32 bits even where unsigned long is wider.
int WINAPI lstrlenW(LPCWSTR lpString) {
    if (lpString == nullptr) return 0;
    int n = 0;
    while (lpString[n] != 0) ++n;
    return n;
}

int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
    const std::u16string_view a = lpString1 ? lpString1 : u"";
    const std::u16string_view b = lpString2 ? lpString2 : u"";
    return emu::internal::CompareNoCase(a, b);
}

LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
    if (lpString1 == nullptr || lpString2 == nullptr) return nullptr;
    if (iMaxLength <= 0) return lpString1;
    int i = 0;
    // iMaxLength counts the terminator: with 4, "abcdef" is copied as "abc".
    for (; i < iMaxLength - 1 && lpString2[i] != 0; ++i) lpString1[i] = lpString2[i];
    lpString1[i] = 0;
    return lpString1;
}

unsigned long wcstoul(const WCHAR* str, WCHAR** end, int base) {
    const WCHAR* p = str;
    while (*p == u' ' || (*p >= u'\t' && *p <= u'\r')) ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
    auto digit = [](WCHAR c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'z') return c - u'a' + 10;
        if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
        return 99;
    };
    // The prefix counts only before a hexadecimal digit: "0xg" parses as 0 and ends at the x.
    if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') &&
        digit(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == u'0' ? 8 : 10;
    }
    const WCHAR* first = p;
    unsigned long long value = 0;
    bool overflow = false;
    for (; digit(*p) < base; ++p) {
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit(*p));
        // Clamping keeps the next step within 64 bits, so the remaining digits can still be
        // consumed and end lies after them.
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    // Without digits, end goes back to the very start, before any skipped space or sign.
    if (p == first) {
        if (end != nullptr) *end = const_cast<WCHAR*>(str);
        return 0;
    }
    if (end != nullptr) *end = const_cast<WCHAR*>(p);
    if (overflow) {
        errno = ERANGE;
        return 0xFFFFFFFFul;
    }
    // A minus sign wraps modulo 2^32: "-1" gives 0xFFFFFFFF.
    return negative ? static_cast<unsigned long>(static_cast<uint32_t>(0u - value)) : value;
}
