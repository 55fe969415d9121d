// The sinks of finished trace lines: the debugger output, the console and the
// log file (trace_file.cpp). A sink reports nothing: a line that one sink
// cannot take still goes to the others.
#include "base/trace/trace.h"
#include "base/trace/trace_impl.h"

namespace HvBase {

void CTraceImpl::DispatchLine(DWORD level, const TraceBuffer& line) {
    const DWORD params = config_.ParamsMask();
    if (params & ParamDebuggerSink) WriteToDebugger(line);
    if (params & ParamFileSink) WriteToFile(line);
    if (params & ParamConsoleSink) WriteToConsole(line);
    if (level == LevelBreak) {
        // No break into a debugger in this build; the request is noted.
        OutputDebugStringA(reinterpret_cast<const char*>(line.Data()));
        OutputDebugStringA("W> A break is requested after last output, but ommitted in release.\n");
    }
}

void CTraceImpl::WriteToDebugger(const TraceBuffer& line) {
    OutputDebugStringA(reinterpret_cast<const char*>(line.Data()));
}

bool CTraceImpl::ConsoleUsable() const {
    const HANDLE handle = console_handle_.load();
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

void CTraceImpl::OpenConsole(LPCWSTR title) {
    if (!ConsoleUsable()) {
        // AllocConsole fails when the process has a console already; that one
        // is used then. Only a success decides the ownership, and a failure
        // never takes it back: reloads racing here all find no console, one
        // allocates it, and the others fail against the console it made.
        if (AllocConsole()) console_allocated_.store(TRUE);
        console_handle_.store(GetStdHandle(STD_OUTPUT_HANDLE));
    }
    if (ConsoleUsable()) SetConsoleTitleW(title);
}

void CTraceImpl::CloseConsole() {
    // A console this object did not create belongs to the process. Taking
    // the ownership and clearing it is one exchange, so that a console is
    // freed once however many closes race.
    if (console_allocated_.exchange(FALSE)) FreeConsole();
    console_handle_.store(nullptr);
}

void CTraceImpl::WriteToConsole(const TraceBuffer& line) {
    const HANDLE handle = console_handle_.load();
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || line.Size() == 0) return;
    DWORD written = 0;
    WriteConsoleA(handle, line.Data(), line.Size() - 1, &written, nullptr);
}

}  // namespace HvBase
