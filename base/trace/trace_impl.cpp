#include "base/trace/trace_impl.h"

#include <clocale>

#include "base/trace/trace.h"

namespace HvBase {

CTraceImpl::CTraceImpl(LPCWSTR module_name)
    : config_(module_name), locale_(_create_locale(LC_ALL, "Russian")) {
    try {
        CTraceImpl::Reload();
    } catch (...) {
        // The destructor does not run for an object whose construction
        // failed: release here what it would, in its order.
        locale_.Reset();
        CloseConsole();
        throw;
    }
}

CTraceImpl::~CTraceImpl() {
    // The locale goes first, then the console.
    locale_.Reset();
    CloseConsole();
}

bool CTraceImpl::Reload() {
    const LastErrorGuard guard;
    if (!config_.ReadConfig()) return false;
    const DWORD params = config_.ParamsMask();
    if (params & ParamFileSink) PrepareLogFile();
    if (params & ParamConsoleSink)
        OpenConsole(config_.ModuleName().c_str());
    else
        CloseConsole();
    return true;
}

bool CTraceImpl::IsContext(DWORD value) { return value == config_.ContextMask(); }

bool CTraceImpl::IsTimeEnabled() { return (config_.ParamsMask() & ParamTime) != 0; }

bool CTraceImpl::IsMillisecondsEnabled() { return (config_.ParamsMask() & ParamMilliseconds) != 0; }

}  // namespace HvBase
