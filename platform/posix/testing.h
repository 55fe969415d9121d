// Test controls of the Win32 emulation. Only tests include this header: it
// seeds and inspects the emulated system and makes named calls fail. Library
// code never sees it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#define WIN32EMU_TEST_API __attribute__((visibility("default")))

namespace emu {

// Returns the whole emulated system to its start: an empty registry with its
// roots, no faults, no call counts, no captured debugger output.
WIN32EMU_TEST_API void Reset();

// ---- faults and call counts

// Makes the Win32 call named `call` (for example "RegSetValueExW") fail with
// `code`. `nth` counts the matching uses from 1 and fails only that one; 0
// fails every use. A non-empty `name` restricts the fault to uses that name
// that key or value (compared case-insensitively).
WIN32EMU_TEST_API void FailCall(const char* call, DWORD code, unsigned nth = 0,
                                std::u16string_view name = {});
WIN32EMU_TEST_API void ClearFaults();
// How often `call` was entered since the last Reset, failed uses included.
WIN32EMU_TEST_API unsigned CallCount(const char* call);

// ---- registry

// Open key handles, the predefined roots not counted.
WIN32EMU_TEST_API size_t OpenKeyCount();
// Makes every later successful RegCreateKeyExW report `disposition`
// instead of the true one; 0 restores the true one.
WIN32EMU_TEST_API void SetCreateDisposition(DWORD disposition);

// ---- debugger output

// Everything passed to OutputDebugStringA since the last clear, concatenated.
WIN32EMU_TEST_API std::string DebugOutput();
WIN32EMU_TEST_API void ClearDebugOutput();

// ---- loader

struct DllMainCall {
    std::string module;  // file name of the module, e.g. "libDaRureDuzezaRur.so"
    DWORD reason;
    BOOL result;
};
// Every DllMain call the loader made, in order, since the last Reset.
WIN32EMU_TEST_API std::vector<DllMainCall> DllMainCalls();
// Whether the module called DisableThreadLibraryCalls for itself.
WIN32EMU_TEST_API bool ThreadCallsDisabled(HMODULE module);

}  // namespace emu
