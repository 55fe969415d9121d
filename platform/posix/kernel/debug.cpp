// Debugger output: captured for tests, and echoed to standard error when the
// environment asks for it (WIN32EMU_DEBUG_STDERR=1), as a debugger would show it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/internal.h"
#include "testing.h"

namespace {
std::mutex g_mutex;
std::string g_output;

bool EchoToStderr() {
    static const bool echo = [] {
        const char* value = std::getenv("WIN32EMU_DEBUG_STDERR");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return echo;
}
}  // namespace

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    if (lpOutputString == nullptr) return;
    std::lock_guard lock(g_mutex);
    g_output += lpOutputString;
    if (EchoToStderr()) (void)std::fputs(lpOutputString, stderr);
}

namespace emu {
std::string DebugOutput() {
    std::lock_guard lock(g_mutex);
    return g_output;
}
void ClearDebugOutput() { internal::ResetDebugOutput(); }
namespace internal {
void ResetDebugOutput() {
    std::lock_guard lock(g_mutex);
    g_output.clear();
}
}  // namespace internal
}  // namespace emu
