#include "base/trace/trace_impl.h"

namespace HvBase {

CTraceImpl::CTraceImpl(LPCWSTR module_name) : module_name_(module_name) {}

CTraceImpl::~CTraceImpl() = default;

bool CTraceImpl::Reload() { return false; }

bool CTraceImpl::IsEnabled() {
    return enable_mask_.load(std::memory_order_relaxed) != 0 &&
           (params_mask_.load(std::memory_order_relaxed) & 0x000000FF) != 0;
}

bool CTraceImpl::IsLevelEnabled(DWORD level) {
    return (level & enable_mask_.load(std::memory_order_relaxed)) != 0;
}

bool CTraceImpl::IsContext(DWORD value) {
    return value == context_mask_.load(std::memory_order_relaxed);
}

bool CTraceImpl::IsTimeEnabled() {
    return (params_mask_.load(std::memory_order_relaxed) & 0x00001000) != 0;
}

bool CTraceImpl::IsMillisecondsEnabled() {
    return (params_mask_.load(std::memory_order_relaxed) & 0x00000400) != 0;
}

void CTraceImpl::TraceLineA(DWORD, LPCSTR, va_list) {}
void CTraceImpl::TraceLineW(DWORD, LPCWSTR, va_list) {}
void CTraceImpl::TraceDump(DWORD, LPCWSTR, const void*, DWORD, DWORD) {}

}  // namespace HvBase
