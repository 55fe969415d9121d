// The trace configuration: read from the registry key
// HKLM\SYSTEM\CurrentControlSet\Services\duza0\Trace, its subkey named after
// the module, and the key's "Force" values, in that order of strength.
#pragma once

#include <atomic>

#include "base/wstring.h"
#include "platform/win32.h"

namespace HvBase {

// The room of every text of the trace's configuration and of the log file
// path built from it: 519 characters and a terminator.
constexpr DWORD kTraceTextUnits = 520;

// The log file path, replaced as a whole by a reload while lines read it.
// Every path published stays until the store is destroyed, so a reader takes
// no lock and never sees a path half replaced; a path published before is
// published again from its entry, so the store grows only with paths new to
// the process.
class PathStore {
public:
    PathStore();
    ~PathStore();
    PathStore(const PathStore&) = delete;
    PathStore& operator=(const PathStore&) = delete;

    const WString* Current() const { return current_.load(std::memory_order_acquire); }
    // Throws std::bad_alloc, publishing nothing, when memory runs out.
    void Publish(const WString& path);

private:
    struct Entry {
        const WString path;
        Entry* next;
    };
    std::atomic<Entry*> entries_{nullptr};  // pushed at the head, never removed
    std::atomic<const WString*> current_{nullptr};
};

class TraceConfig {
public:
    explicit TraceConfig(LPCWSTR module_name);

    // Reads the configuration and publishes it: first the log file path, then
    // the four values, each with an atomic exchange. Returns false, changing
    // nothing, when the configuration key cannot be opened.
    bool ReadConfig();

    const WString& ModuleName() const { return module_name_; }
    // The path as a whole: a reload publishes another string, never edits
    // one; the string lives as long as the configuration.
    const WString* LogFilePath() const { return log_file_path_.Current(); }
    DWORD EnableMask() const { return enable_mask_.load(std::memory_order_relaxed); }
    DWORD ParamsMask() const { return params_mask_.load(std::memory_order_relaxed); }
    DWORD ContextMask() const { return context_mask_.load(std::memory_order_relaxed); }
    DWORD CommonFileFlag() const { return common_file_flag_.load(std::memory_order_relaxed); }

private:
    const WString module_name_;
    PathStore log_file_path_;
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
