// The implementation object behind the module's trace instance: its
// configuration, the line operations, the sinks and the dump.
#pragma once

#include <atomic>
#include <cstdarg>

#include "base/wstring.h"
#include "platform/win32.h"

namespace HvBase {

class CTraceImpl {
public:
    explicit CTraceImpl(LPCWSTR module_name);
    CTraceImpl(const CTraceImpl&) = delete;
    CTraceImpl& operator=(const CTraceImpl&) = delete;

    virtual ~CTraceImpl();
    // Re-reads the configuration; false (and nothing changed) when the
    // configuration key cannot be read. Keeps the caller's last-error value.
    virtual bool Reload();
    virtual bool IsEnabled();
    virtual bool IsLevelEnabled(DWORD level);
    virtual bool IsContext(DWORD value);
    virtual bool IsTimeEnabled();
    virtual bool IsMillisecondsEnabled();

    void TraceLineA(DWORD level, LPCSTR format, va_list args);
    void TraceLineW(DWORD level, LPCWSTR format, va_list args);
    void TraceDump(DWORD level, LPCWSTR caption, const void* data, DWORD size, DWORD flags);

private:
    WString module_name_;
    std::atomic<DWORD> enable_mask_{0};
    std::atomic<DWORD> params_mask_{0};
    std::atomic<DWORD> common_file_flag_{0};
    std::atomic<DWORD> context_mask_{0};
};

}  // namespace HvBase
