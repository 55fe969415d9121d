#include "base/text_format.h"

namespace HvBase {

WString HexText(DWORD value, int digits) {
    WCHAR buffer[8];
    int n = 0;
    do {
        buffer[n++] = TEXT("0123456789ABCDEF")[value & 0xF];
        value >>= 4;
    } while (value != 0);
    WString text(digits > n ? static_cast<size_t>(digits - n) : 0, TEXT('0'));
    while (n > 0) text += buffer[--n];
    return text;
}

WString UnsignedDecimalText(DWORD value) {
    WCHAR buffer[10];
    int n = 0;
    do {
        buffer[n++] = static_cast<WCHAR>(TEXT('0') + value % 10);
        value /= 10;
    } while (value != 0);
    WString text;
    while (n > 0) text += buffer[--n];
    return text;
}

WString SignedDecimalText(LONG value) {
    if (value >= 0) return UnsignedDecimalText(static_cast<DWORD>(value));
    return TEXT("-") + UnsignedDecimalText(0u - static_cast<DWORD>(value));
}

}  // namespace HvBase
