// What the process writes to the debugger output, for tests on both builds:
// the emulation captures it; on Windows a vectored exception handler sees the
// DBG_PRINTEXCEPTION_C that OutputDebugStringA raises.
#pragma once

#include <mutex>
#include <string>

#include "platform/win32.h"

#if !defined(_WIN32)
#include "testing.h"
#endif

namespace test {

#if defined(_WIN32)
namespace detail {
inline std::mutex g_debug_mutex;
inline std::string g_debug_output;

inline LONG CALLBACK CaptureDebugString(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const auto length = static_cast<size_t>(record->ExceptionInformation[0]);
    const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    std::lock_guard lock(g_debug_mutex);
    g_debug_output.append(text, length > 0 ? length - 1 : 0);  // the length counts the NUL
    return EXCEPTION_CONTINUE_EXECUTION;
}
}  // namespace detail

// Starts capturing (once per process) and forgets what was captured so far.
inline void ClearDebugOutput() {
    static const PVOID handler = AddVectoredExceptionHandler(1, detail::CaptureDebugString);
    (void)handler;
    std::lock_guard lock(detail::g_debug_mutex);
    detail::g_debug_output.clear();
}

inline std::string DebugOutput() {
    std::lock_guard lock(detail::g_debug_mutex);
    return detail::g_debug_output;
}
#else
inline void ClearDebugOutput() { emu::ClearDebugOutput(); }
inline std::string DebugOutput() { return emu::DebugOutput(); }
#endif

}  // namespace test
