// The module entry. It only turns off thread notifications: the library keeps
// no per-thread state, and DllMain runs under the loader lock, so it touches
// neither the trace nor the registry.
#include "platform/win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
