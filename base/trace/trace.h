// The module's diagnostic trace: the interface every part of the module
// writes through, and the instance that implements it.
#pragma once

#include <cstdarg>
#include <memory>

#include "platform/win32.h"

namespace HvBase {

// Levels with a meaning of their own; they are recognised by equality.
constexpr DWORD LevelWarning = 0x00000004;  // line prefix "W> "
constexpr DWORD LevelError = 0x00000008;    // line prefix "E> "
constexpr DWORD LevelBreak = 0x00000010;    // a break note follows on the debugger output

// ParamsMask bits: the sinks, the header fields and the keeping of the log file.
constexpr DWORD ParamFileSink = 0x00000001;
constexpr DWORD ParamDebuggerSink = 0x00000008;
constexpr DWORD ParamConsoleSink = 0x00000010;
constexpr DWORD ParamKeepLogFile = 0x00000100;
constexpr DWORD ParamMilliseconds = 0x00000400;
constexpr DWORD ParamProcessThread = 0x00000800;
constexpr DWORD ParamTime = 0x00001000;
constexpr DWORD ParamDate = 0x00002000;
constexpr DWORD ParamSession = 0x00004000;
constexpr DWORD ParamModuleName = 0x00008000;

// Dump flags of TraceDump.
constexpr DWORD DumpWords = 0x00000040;
constexpr DWORD DumpDwords = 0x00000080;

// Writes one trace line per call. A call writes only when level & EnableMask
// is not 0. Trace calls never throw and never report failure.
class ITrace {
public:
    virtual void TraceA(DWORD level, LPCSTR format, ...) = 0;
    virtual void TraceW(DWORD level, LPCWSTR format, ...) = 0;
    virtual void TraceVA(DWORD level, LPCSTR format, va_list args) = 0;
    virtual void TraceVW(DWORD level, LPCWSTR format, va_list args) = 0;
    virtual void TraceDump(DWORD level, LPCWSTR caption, const void* data, DWORD size,
                           DWORD flags) = 0;

protected:
    ~ITrace() = default;  // the interface cannot destroy the instance
};

class CTraceImpl;

// The trace front end: forwards every operation to its implementation object
// inside an exception barrier. Without an implementation object (its creation
// failed) every operation does nothing and every query answers false.
class CHvTrace : public ITrace {
public:
    // Never throws; a failed creation of the implementation is reported once
    // on the debugger output.
    explicit CHvTrace(LPCWSTR module_name);
    CHvTrace(const CHvTrace&) = delete;
    CHvTrace& operator=(const CHvTrace&) = delete;

    void TraceA(DWORD level, LPCSTR format, ...) override;
    void TraceW(DWORD level, LPCWSTR format, ...) override;
    void TraceVA(DWORD level, LPCSTR format, va_list args) override;
    void TraceVW(DWORD level, LPCWSTR format, va_list args) override;
    void TraceDump(DWORD level, LPCWSTR caption, const void* data, DWORD size,
                   DWORD flags) override;

    virtual ~CHvTrace();
    // Re-reads the configuration; false when it could not be read.
    virtual bool Reload();
    virtual bool IsEnabled();
    virtual bool IsLevelEnabled(DWORD level);
    virtual bool IsContext(DWORD value);
    virtual bool IsTimeEnabled();
    virtual bool IsMillisecondsEnabled();

private:
    std::unique_ptr<CTraceImpl> impl_;
};

// The module's trace instance, named "DaRureDuzezaRur", created by the first
// call from any thread and destroyed when the module unloads.
CHvTrace* GetModuleTrace();

}  // namespace HvBase
