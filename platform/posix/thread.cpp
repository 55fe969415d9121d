// The thread's last-error value.
#include <windows.h>

namespace {
// Starts at 0 in each new thread; other threads' SetLastError calls cannot change it.
thread_local DWORD t_last_error = 0;
}

DWORD WINAPI GetLastError(void) { return t_last_error; }

void WINAPI SetLastError(DWORD dwErrCode) { t_last_error = dwErrCode; }
