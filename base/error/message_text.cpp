#include "base/error/message_text.h"

#include "base/text_format.h"

namespace HvBase {

WString NumericErrorText(DWORD code) {
    return TEXT("0x") + HexText(code, 8) + TEXT(" (") + SignedDecimalText(static_cast<LONG>(code)) +
           TEXT(")");
}

WString GetErrorText(DWORD code) {
    if (code == 0xFFFFFFFF) code = GetLastError();
    return NumericErrorText(code);
}

}  // namespace HvBase
