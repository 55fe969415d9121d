// Message texts of Win32 error codes.
#pragma once

#include "base/wstring.h"
#include "platform/win32.h"

namespace HvBase {

// "0x%08X (%d)" of the code: the text of a code that has no message.
WString NumericErrorText(DWORD code);

// The message text of `code` in the product's language, or its numeric text
// when no message exists. 0xFFFFFFFF stands for the thread's last-error value.
WString GetErrorText(DWORD code);

}  // namespace HvBase
