// Shared by the emulation's own sources only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "core/call_names.h"

namespace emu::internal {

// Counts a use of `call` and tells whether a test made this use fail; the
// code to fail with is stored in `code`. `name` is the key or value name the
// call works on, or null.
bool Inject(Call call, const WCHAR* name, DWORD* code);

// For calls that report through the last-error value: counts the use and,
// when a fault is set, stores its code as the last error and returns true.
bool InjectLastError(Call call, const WCHAR* name = nullptr);

// For calls that cannot fail (GetCurrentProcessId, GetLocalTime): counts the
// use; a fault set on such a call has no effect.
void CountCall(Call call);

// Upper-case form of one UTF-16 unit for case-insensitive comparisons: ASCII,
// Latin-1 and Cyrillic letters, which is what names in this system hold.
WCHAR FoldCase(WCHAR c);
int CompareNoCase(std::u16string_view a, std::u16string_view b);

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// Modules that the emulation provides without dlopen: the system modules
// (Advapi32.dll) and message-table modules opened as data files. Their
// handles are odd values, which no dlopen handle is.
bool IsBuiltInModule(HMODULE module);
// The handle of the system module `name`, or null when it is none.
HMODULE FindSystemModule(const WCHAR* name);
FARPROC BuiltInProcAddress(HMODULE module, const char* name);
BOOL FreeBuiltInModule(HMODULE module);

void ResetRegistry();
void ResetFaults();
void ResetDebugOutput();
void ResetLoader();
void ResetEnvironment();
void ResetClock();
void ResetIdentifiers();
void ResetMessages();
void ResetFiles();  // handles, the root and drive, directory descriptors
void ResetConsole();

}  // namespace emu::internal
