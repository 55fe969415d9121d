// The implementation object behind the module's trace instance: its
// configuration, the line operations, the sinks and the dump.
#pragma once

#include <atomic>
#include <cstdarg>

#include "base/last_error_guard.h"
#include "base/trace/trace_config.h"
#include "base/trace/trace_line.h"
#include "base/unique_handle.h"
#include "platform/win32.h"

namespace HvBase {

class CTraceImpl {
public:
    // Reads the configuration and prepares the sinks it names.
    explicit CTraceImpl(LPCWSTR module_name);
    CTraceImpl(const CTraceImpl&) = delete;
    CTraceImpl& operator=(const CTraceImpl&) = delete;

    // Frees the trace locale and a console this object allocated.
    virtual ~CTraceImpl();
    // Re-reads the configuration and re-applies the sink switches; false (and
    // nothing changed) when the configuration key cannot be read. Keeps the
    // caller's last-error value.
    virtual bool Reload();
    virtual bool IsEnabled() {
        return config_.EnableMask() != 0 && (config_.ParamsMask() & 0x000000FF) != 0;
    }
    virtual bool IsLevelEnabled(DWORD level) { return (level & config_.EnableMask()) != 0; }
    virtual bool IsContext(DWORD value);
    virtual bool IsTimeEnabled();
    virtual bool IsMillisecondsEnabled();

    // One trace line per call that passes the filter; the caller's
    // last-error value is kept. Inline, so that a call the filter drops
    // costs the guard and two loads, and no call beyond the front end.
    void TraceLineA(DWORD level, LPCSTR format, va_list args) {
        const LastErrorGuard guard;
        if (Filter(level) && format != nullptr && format[0] != 0) WriteLineA(level, format, args);
    }
    void TraceLineW(DWORD level, LPCWSTR format, va_list args) {
        const LastErrorGuard guard;
        if (Filter(level) && format != nullptr && format[0] != 0) WriteLineW(level, format, args);
    }
    void TraceDump(DWORD level, LPCWSTR caption, const void* data, DWORD size, DWORD flags);

    const TraceConfig& Config() const { return config_; }

private:
    // Header, severity prefix, `length` units of text and CR LF NUL.
    void BuildLineA(DWORD level, const char* text, DWORD length, TraceBuffer& line);
    void BuildLineW(DWORD level, const WCHAR* text, DWORD length, TraceBuffer& line);
    // Routes a finished line (its size counts the NUL) to the sinks.
    void DispatchLine(DWORD level, const TraceBuffer& line);
    void WriteToDebugger(const TraceBuffer& line);
    void WriteToConsole(const TraceBuffer& line);
    void WriteToFile(const TraceBuffer& line);

    // Sink preparation at construction and every successful reload.
    void PrepareLogFile();
    void OpenConsole(LPCWSTR title);
    void CloseConsole();

    // The tests every trace call starts with, before any allocation; bound
    // statically, as nothing derives from this class.
    bool Filter(DWORD level) {
        return CTraceImpl::IsEnabled() && CTraceImpl::IsLevelEnabled(level);
    }
    // The line operations past the filter: format, assemble, dispatch.
    void WriteLineA(DWORD level, LPCSTR format, va_list args);
    void WriteLineW(DWORD level, LPCWSTR format, va_list args);
    void AppendHeader(DWORD level, TraceBuffer& line);
    bool ConsoleUsable() const;

    TraceConfig config_;
    // The console in use, and whether this object allocated it. Changed only by
    // (re)configuration, read by every console line.
    std::atomic<HANDLE> console_handle_{nullptr};
    std::atomic<BOOL> console_allocated_{FALSE};
    UniqueLocale locale_;  // the trace locale ("Russian"), or null
};

}  // namespace HvBase
