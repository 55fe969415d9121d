/*
 * Counts the digits before allocating, so each string is created at its exact length and filled in
 * place.
 */
#include "base/text_format.h"

#include "base/digits.h"

namespace HvBase {

WString HexText(DWORD value, int digits) {
    const DWORD needed = HexDigitCount(value);
    // The sign test comes first, since a negative `digits` would convert to a huge DWORD.
    const DWORD count =
        digits > 0 && static_cast<DWORD>(digits) > needed ? static_cast<DWORD>(digits) : needed;
    WString text(count, TEXT('0'));
    PutHex(text.data(), value, count);
    return text;
}

WString UnsignedDecimalText(DWORD value) {
    WString text(DecimalDigitCount(value), TEXT('0'));
    PutDecimal(text.data(), value, static_cast<DWORD>(text.size()));
    return text;
}

WString SignedDecimalText(LONG value) {
    if (value >= 0) return UnsignedDecimalText(static_cast<DWORD>(value));
    // Unsigned negation also holds for the lowest LONG: -2147483648 gives 2147483648.
    return TEXT("-") + UnsignedDecimalText(0u - static_cast<DWORD>(value));
}

}  // namespace HvBase
