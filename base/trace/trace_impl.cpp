#include "base/trace/trace_impl.h"

#include <clocale>

#include "base/trace/trace.h"

namespace HvBase {

CTraceImpl::CTraceImpl(LPCWSTR module_name)
    : config_(module_name), locale_(_create_locale(LC_ALL, "Russian")) {
    CTraceImpl::Reload();
}

CTraceImpl::~CTraceImpl() {
    if (locale_ != nullptr) _free_locale(locale_);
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

bool CTraceImpl::IsEnabled() {
    return config_.EnableMask() != 0 && (config_.ParamsMask() & 0x000000FF) != 0;
}

bool CTraceImpl::IsLevelEnabled(DWORD level) { return (level & config_.EnableMask()) != 0; }

bool CTraceImpl::IsContext(DWORD value) { return value == config_.ContextMask(); }

bool CTraceImpl::IsTimeEnabled() { return (config_.ParamsMask() & ParamTime) != 0; }

bool CTraceImpl::IsMillisecondsEnabled() {
    return (config_.ParamsMask() & ParamMilliseconds) != 0;
}


}  // namespace HvBase
