// Message texts of error codes (Win32 codes, HRESULTs, NTSTATUS-style codes)
// in the product's language, from the message-table module that the code's
// range names or from the system message table.
#pragma once

#include "base/wstring.h"
#include "platform/win32.h"

namespace HvBase {

// "0x%08X (%d)" of the code: the text of a code that has no message.
WString NumericErrorText(DWORD code);

// The message text of `code` in the product's language, or its numeric text
// when no message exists. 0xFFFFFFFF stands for the thread's last-error value.
// Always gives a text; may change the last-error value; throws std::bad_alloc
// when memory runs out.
WString GetErrorText(DWORD code);

// The text of `code` from `module`, or from the system message table when
// `module` is null: first in the message language, then in the formatter's
// default order of languages (language 0), cleaned up as CleanFormatterText
// does; the numeric text when neither lookup finds a message. `arguments`,
// when given, is an array with one entry per insert (%1 is arguments[0]).
WString FormatErrorText(DWORD code, HMODULE module, const DWORD_PTR* arguments = nullptr);

// Cuts `text` at its last carriage return and removes the insert markers: every
// run of '%' and digits that starts with a '%', together with one space before it.
void CleanFormatterText(WString& text);

// The language of every message lookup in this process: determined on first use,
// then kept. Never 0.
LCID GetMessageLanguage();

// The language as the product's locale gives it now, without the cache:
// LocaleNameToLCID of the product locale, 0x0419 when there is none or the name
// is unknown.
LCID DetermineMessageLanguage();

}  // namespace HvBase
