// Number texts for fixed formats ("%08X", "%u", "%d") without a formatter
// call: the base code composes these where the text cannot fail to fit. The
// digits come from the writer of base/digits.h.
#pragma once

#include "base/wstring.h"

namespace HvBase {

// Upper-case hexadecimal, padded with '0' on the left to at least `digits`.
WString HexText(DWORD value, int digits);
WString UnsignedDecimalText(DWORD value);
WString SignedDecimalText(LONG value);

}  // namespace HvBase
