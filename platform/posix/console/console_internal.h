// The console's handles, for the file calls that also take them (CloseHandle,
// WriteFile).
#pragma once

#include <windows.h>

namespace emu::internal {

// Closes a console handle; false when `handle` is none.
bool CloseConsoleHandle(HANDLE handle);
// Writes to a console output handle; false when `handle` is none.
bool WriteConsoleHandle(HANDLE handle, const void* data, DWORD size);

}  // namespace emu::internal
