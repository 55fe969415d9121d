// The one writer of number digits in the base code: upper-case hexadecimal
// and decimal digits of a 32-bit value into the caller's buffer, narrow or
// wide, without allocating. The number texts (text_format.h), the trace
// header and the dump are built on it.
#pragma once

#include <cstring>

#include "platform/win32.h"

namespace HvBase {

namespace digits_detail {

// Two digits a step: the digit pairs of 0 .. kBase * kBase - 1.
template <typename Char, DWORD kBase>
struct DigitPairs {
    Char pair[kBase * kBase][2];
};

template <typename Char, DWORD kBase>
constexpr DigitPairs<Char, kBase> MakeDigitPairs() {
    constexpr char kDigits[] = "0123456789ABCDEF";
    DigitPairs<Char, kBase> pairs{};
    for (DWORD v = 0; v < kBase * kBase; ++v) {
        pairs.pair[v][0] = static_cast<Char>(kDigits[v / kBase]);
        pairs.pair[v][1] = static_cast<Char>(kDigits[v % kBase]);
    }
    return pairs;
}

template <typename Char, DWORD kBase>
inline constexpr DigitPairs<Char, kBase> kDigitPairs = MakeDigitPairs<Char, kBase>();

// Writes exactly `digits` digits, the low-order ones of `value` in kBase,
// padded with '0' on the left; returns their end. Inline, so that a constant
// count unrolls into fixed stores.
template <DWORD kBase, typename Char>
inline Char* PutDigits(Char* out, DWORD value, DWORD digits) {
    constexpr DWORD kStep = kBase * kBase;
    const auto& pairs = kDigitPairs<Char, kBase>.pair;
    Char* const end = out + digits;
    Char* p = end;
    for (; digits >= 2; digits -= 2) {
        p -= 2;
        std::memcpy(p, pairs[value % kStep], sizeof pairs[0]);
        value /= kStep;
    }
    if (digits != 0) *--p = pairs[value % kBase][1];
    return end;
}

template <DWORD kBase>
constexpr DWORD DigitCount(DWORD value) {
    DWORD n = 1;
    for (; value >= kBase; value /= kBase) ++n;
    return n;
}

}  // namespace digits_detail

// How many digits `value` needs: at least 1.
constexpr DWORD HexDigitCount(DWORD value) { return digits_detail::DigitCount<16>(value); }
constexpr DWORD DecimalDigitCount(DWORD value) { return digits_detail::DigitCount<10>(value); }

// Write exactly `digits` digits, the low-order ones of `value`, padded with
// '0' on the left (upper-case letters in hexadecimal), and return the end of
// the digits: a count of at least HexDigitCount(value) (DecimalDigitCount)
// shows the whole value.
template <typename Char>
inline Char* PutHex(Char* out, DWORD value, DWORD digits) {
    return digits_detail::PutDigits<16>(out, value, digits);
}
template <typename Char>
inline Char* PutDecimal(Char* out, DWORD value, DWORD digits) {
    return digits_detail::PutDigits<10>(out, value, digits);
}

}  // namespace HvBase
