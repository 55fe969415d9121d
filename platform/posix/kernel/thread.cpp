// The thread's last-error value.
#include <windows.h>

namespace {
// In the static TLS block, as Windows keeps it in the thread's own block: a
// read is one load, not a call to the TLS resolver on every trace call.
// The emulation is linked at load time, which that model requires.
__attribute__((tls_model("initial-exec"))) thread_local DWORD t_last_error = 0;
}  // namespace

DWORD WINAPI GetLastError(void) { return t_last_error; }

void WINAPI SetLastError(DWORD dwErrCode) { t_last_error = dwErrCode; }
