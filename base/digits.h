// The one writer of number digits in the base code: upper-case hexadecimal
// and decimal digits of a 32-bit value into the caller's buffer, narrow or
// wide, without allocating. The number texts (text_format.h), the trace
// header and the dump are built on it.
#pragma once

#include <cstring>

#include "platform/win32.h"

namespace HvBase {

namespace digits_detail {

// Two digits a step: the table holds the digit pairs of 0..255 in hexadecimal
// and of 0..99 in decimal.
template <typename Char>
struct DigitPairs {
    Char hex[256][2];
    Char decimal[100][2];
};

template <typename Char>
constexpr DigitPairs<Char> MakeDigitPairs() {
    constexpr char kDigits[] = "0123456789ABCDEF";
    DigitPairs<Char> pairs{};
    for (unsigned v = 0; v < 256; ++v) {
        pairs.hex[v][0] = static_cast<Char>(kDigits[v >> 4]);
        pairs.hex[v][1] = static_cast<Char>(kDigits[v & 0xF]);
    }
    for (unsigned v = 0; v < 100; ++v) {
        pairs.decimal[v][0] = static_cast<Char>(kDigits[v / 10]);
        pairs.decimal[v][1] = static_cast<Char>(kDigits[v % 10]);
    }
    return pairs;
}

template <typename Char>
inline constexpr DigitPairs<Char> kDigitPairs = MakeDigitPairs<Char>();

}  // namespace digits_detail

// How many digits `value` needs: at least 1.
constexpr DWORD HexDigitCount(DWORD value) {
    DWORD n = 1;
    while (value > 0xF) {
        value >>= 4;
        ++n;
    }
    return n;
}
constexpr DWORD DecimalDigitCount(DWORD value) {
    DWORD n = 1;
    while (value > 9) {
        value /= 10;
        ++n;
    }
    return n;
}

// Write exactly `digits` digits, the low-order ones of `value`, padded with
// '0' on the left: `digits` at least HexDigitCount(value) (or
// DecimalDigitCount) shows the whole value. Return the end of the digits.
// Inline, so that a constant count unrolls into fixed stores.
template <typename Char>
inline Char* PutHex(Char* out, DWORD value, DWORD digits) {
    const auto& pairs = digits_detail::kDigitPairs<Char>.hex;
    Char* const end = out + digits;
    Char* p = end;
    for (; digits >= 2; digits -= 2) {
        p -= 2;
        std::memcpy(p, pairs[value & 0xFF], sizeof pairs[0]);
        value >>= 8;
    }
    if (digits != 0) *--p = pairs[value & 0xF][1];
    return end;
}

template <typename Char>
inline Char* PutDecimal(Char* out, DWORD value, DWORD digits) {
    const auto& pairs = digits_detail::kDigitPairs<Char>.decimal;
    Char* const end = out + digits;
    Char* p = end;
    for (; digits >= 2; digits -= 2) {
        p -= 2;
        std::memcpy(p, pairs[value % 100], sizeof pairs[0]);
        value /= 100;
    }
    if (digits != 0) *--p = pairs[value % 10][1];
    return end;
}

}  // namespace HvBase
