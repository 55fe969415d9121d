/*
 * Gives the module a trace whose failures stay hidden from the code that writes to it. The
 * variadic calls only collect their arguments and hand them to the va_list forms, where the test
 * for an implementation object and the exception barrier sit. Callers share the one instance that
 * GetModuleTrace returns.
 */
#include "base/trace/trace.h"

#include "base/trace/trace_impl.h"

namespace HvBase {

CHvTrace::CHvTrace(LPCWSTR module_name) {
    try {
        // If this throws, impl_ stays null, which is the state the methods test for.
        impl_.reset(new CTraceImpl(module_name));
    } catch (...) {
        OutputDebugStringA("Exception raised in CHvTrace::CHvTrace()\n");
    }
}

// Defaulted here because unique_ptr needs the complete CTraceImpl to delete it, and the header
// only declares that class.
CHvTrace::~CHvTrace() = default;

void CHvTrace::TraceA(DWORD level, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    // TraceVA lets no exception out, so va_end is reached.
    TraceVA(level, format, args);
    va_end(args);
}

void CHvTrace::TraceW(DWORD level, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    TraceVW(level, format, args);
    va_end(args);
}

void CHvTrace::TraceVA(DWORD level, LPCSTR format, va_list args) {
    if (!impl_) return;
    try {
        impl_->TraceLineA(level, format, args);
    } catch (...) {
    }
}

void CHvTrace::TraceVW(DWORD level, LPCWSTR format, va_list args) {
    if (!impl_) return;
    try {
        impl_->TraceLineW(level, format, args);
    } catch (...) {
    }
}

void CHvTrace::TraceDump(DWORD level, LPCWSTR caption, const void* data, DWORD size, DWORD flags) {
    if (!impl_) return;
    try {
        impl_->TraceDump(level, caption, data, size, flags);
    } catch (...) {
    }
}

bool CHvTrace::Reload() {
    if (!impl_) return false;
    try {
        return impl_->Reload();
    } catch (...) {
        return false;
    }
}

// The && keeps a null impl_ from being dereferenced.
bool CHvTrace::IsEnabled() { return impl_ && impl_->IsEnabled(); }
bool CHvTrace::IsLevelEnabled(DWORD level) { return impl_ && impl_->IsLevelEnabled(level); }
bool CHvTrace::IsContext(DWORD value) { return impl_ && impl_->IsContext(value); }
bool CHvTrace::IsTimeEnabled() { return impl_ && impl_->IsTimeEnabled(); }
bool CHvTrace::IsMillisecondsEnabled() { return impl_ && impl_->IsMillisecondsEnabled(); }

CHvTrace* GetModuleTrace() {
    // A function-local static: constructed once under the compiler's
    // thread-safe guard, its destruction registered right after construction,
    // so it runs at unload before that of the statics registered at load.
    static CHvTrace instance(TEXT("DaRureDuzezaRur"));
    return &instance;
}

}  // namespace HvBase
