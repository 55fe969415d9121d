// Shared by the emulation's message-table sources only.
#pragma once

#include <windows.h>

#include <string>

namespace emu::internal {

// The raw text of `code` as a message table stores it, 0 when found, or the
// code that FormatMessageW fails with.
DWORD FindSystemMessage(DWORD code, DWORD language, std::u16string* text);
DWORD FindModuleMessage(HMODULE module, DWORD code, DWORD language, std::u16string* text);

void ResetSystemMessages();  // removes the messages tests added

bool IsDataModule(HMODULE module);
BOOL FreeDataModule(HMODULE module);

}  // namespace emu::internal
