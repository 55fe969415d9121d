// Process, thread and session identifiers. The emulation knows one process,
// its own: ProcessIdToSessionId answers for its identifier only. Identifiers
// fixed by a test hold for every thread.
#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include "core/internal.h"
#include "testing.h"

namespace {

constexpr DWORD kDefaultSession = 1;  // the first interactive session

std::atomic<DWORD> g_process_id{0};  // 0: the real one
std::atomic<DWORD> g_thread_id{0};   // 0: the real one
std::atomic<DWORD> g_session_id{kDefaultSession};

// The real identifiers, read from the system once per process and thread:
// Windows answers both from the thread's own block without a system call,
// and callers (the trace, for every line) ask that often. A forked child
// reads them afresh.
std::atomic<DWORD> g_real_process_id{0};
__attribute__((tls_model("initial-exec"))) thread_local DWORD t_real_thread_id = 0;

void ForgetIdentifiersInChild() {
    g_real_process_id = 0;
    t_real_thread_id = 0;
}

DWORD RealProcessId() {
    DWORD id = g_real_process_id.load(std::memory_order_relaxed);
    if (id == 0) {
        static const int registered = pthread_atfork(nullptr, nullptr, ForgetIdentifiersInChild);
        (void)registered;
        id = static_cast<DWORD>(getpid());
        g_real_process_id.store(id, std::memory_order_relaxed);
    }
    return id;
}

DWORD RealThreadId() {
    if (t_real_thread_id == 0) {
        RealProcessId();  // registers the fork handler
        t_real_thread_id = static_cast<DWORD>(gettid());
    }
    return t_real_thread_id;
}

DWORD CurrentProcessId() {
    const DWORD fixed = g_process_id.load();
    return fixed != 0 ? fixed : RealProcessId();
}

}  // namespace

DWORD WINAPI GetCurrentProcessId(void) {
    emu::internal::CountCall("GetCurrentProcessId");
    return CurrentProcessId();
}

DWORD WINAPI GetCurrentThreadId(void) {
    emu::internal::CountCall("GetCurrentThreadId");
    const DWORD fixed = g_thread_id.load();
    return fixed != 0 ? fixed : RealThreadId();
}

BOOL WINAPI ProcessIdToSessionId(DWORD dwProcessId, DWORD* pSessionId) {
    if (emu::internal::InjectLastError("ProcessIdToSessionId")) return FALSE;
    // Windows fails the same way for a process it does not find; a null
    // output, which Windows does not check, fails here too.
    if (dwProcessId != CurrentProcessId() || pSessionId == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pSessionId = g_session_id.load();
    return TRUE;
}

namespace emu {

void SetProcessId(DWORD id) { g_process_id = id; }
void SetThreadId(DWORD id) { g_thread_id = id; }
void SetSessionId(DWORD session) { g_session_id = session; }

namespace internal {
void ResetIdentifiers() {
    g_process_id = 0;
    g_thread_id = 0;
    g_session_id = kDefaultSession;
}
}  // namespace internal
}  // namespace emu
