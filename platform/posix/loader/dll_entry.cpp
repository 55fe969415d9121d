// The startup object of an emulated DLL, linked into every module built for
// the emulation, as the C run-time's DLL startup code is on Windows: it tells
// the loader where the module's DllMain is.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
extern "C" void Win32EmuRegisterDllEntry(BOOL(WINAPI* entry)(HINSTANCE, DWORD, LPVOID));

namespace {
// Runs while dlopen initialises the module; the loader calls DllMain once
// dlopen has returned, so after all of the module's static initialisation.
__attribute__((constructor)) void RegisterEntry() { Win32EmuRegisterDllEntry(&DllMain); }
}  // namespace
