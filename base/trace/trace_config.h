// The trace configuration: read from the registry key
// HKLM\SYSTEM\CurrentControlSet\Services\duza0\Trace, its subkey named after
// the module, and the key's "Force" values, in that order of strength.
#pragma once

#include <atomic>
#include <memory>

#include "base/wstring.h"
#include "platform/win32.h"

namespace HvBase {

class TraceConfig {
public:
    explicit TraceConfig(LPCWSTR module_name);

    // Reads the configuration and publishes it: first the log file path, then
    // the four values, each with an atomic exchange. Returns false, changing
    // nothing, when the configuration key cannot be opened.
    bool ReadConfig();

    const WString& ModuleName() const { return module_name_; }
    // The path as a whole: a reload swaps in a new string, never edits one.
    std::shared_ptr<const WString> LogFilePath() const { return log_file_path_.load(); }
    DWORD EnableMask() const { return enable_mask_.load(std::memory_order_relaxed); }
    DWORD ParamsMask() const { return params_mask_.load(std::memory_order_relaxed); }
    DWORD ContextMask() const { return context_mask_.load(std::memory_order_relaxed); }
    DWORD CommonFileFlag() const { return common_file_flag_.load(std::memory_order_relaxed); }

private:
    const WString module_name_;
    std::atomic<std::shared_ptr<const WString>> log_file_path_;
    std::atomic<DWORD> enable_mask_{0};
    std::atomic<DWORD> params_mask_{0};
    std::atomic<DWORD> context_mask_{0};
    std::atomic<DWORD> common_file_flag_{0};
};

// "name." gives "name.log", a name without a three-character extension gets
// ".log", "x.txt" stays as it is.
WString ApplyLogExtension(WString base_name);

// The first of the environment variables Temp, Tmp and windir that is set,
// not empty and fits 520 units; "C:\" when none is.
WString DefaultTraceDirectory();

}  // namespace HvBase
