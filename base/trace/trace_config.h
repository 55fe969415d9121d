// The trace configuration: read from the registry key
// HKLM\SYSTEM\CurrentControlSet\Services\duza0\Trace, its subkey named after
// the module, and the key's "Force" values, in that order of strength.
#pragma once

#include <atomic>
#include <vector>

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

inline constexpr DWORD kNoTraceContext = 0xFFFFFFFF;

// Where an effective value of the configuration came from.
enum class TraceSource {
    kBuiltIn,             // no value present: the built-in default
    kKey,                 // the configuration key
    kModuleKey,           // the module subkey
    kForce,               // the key's Force value
    kDisableContextFlag,  // the key's DisableContextFlag, not 0
};

// Where the directory of the log file path came from, or that the path is the
// common file's name as it is.
enum class TraceDirectorySource { kCommonFileName, kTracePath, kTemp, kTmp, kWindir, kFallback };

// How the reading took one stored value.
enum class TraceValueState {
    kAbsent,        // no such value
    kTooLong,       // more data than the reader takes: counts as absent
    kUnterminated,  // a text that fills all 520 units without a NUL: counts as absent
    kRead,
};

// One value the reading asked for, in the order it asked.
struct TraceValueRead {
    bool in_module_key = false;
    WString name;
    TraceValueState state = TraceValueState::kAbsent;
    DWORD size = 0;    // bytes of data the reader got, when read
    DWORD number = 0;  // when read as a number: the data zero-extended
    WString text;      // when read as a text: up to the first NUL
};

// The configuration of one module as the reading derives it, with where
// each value came from.
struct TraceSettings {
    DWORD enable_mask = 0;
    DWORD params_mask = 0;
    DWORD common_file_flag = 0;
    DWORD context_mask = kNoTraceContext;
    WString log_file_path;
    TraceSource enable_from = TraceSource::kBuiltIn;
    TraceSource params_from = TraceSource::kBuiltIn;
    TraceSource common_from = TraceSource::kBuiltIn;
    TraceSource context_from = TraceSource::kBuiltIn;
    TraceDirectorySource directory_from = TraceDirectorySource::kFallback;
    bool module_key_open = false;
};

// Reads the configuration of `module_name` from the registry and the
// environment, the reading TraceConfig::ReadConfig publishes, and publishes
// nothing. With `reads`, each stored value asked for is noted there and how
// it was taken. Returns false, leaving `*settings` alone, when the
// configuration key cannot be opened.
bool ReadTraceSettings(const WString& module_name, TraceSettings* settings,
                       std::vector<TraceValueRead>* reads = nullptr);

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
// not empty and fits 520 units; "C:\" when none is. `from`, when given, says which.
WString DefaultTraceDirectory(TraceDirectorySource* from = nullptr);

}  // namespace HvBase
