/*
 * Derives the trace configuration from the registry and the environment and publishes it to
 * threads that read it without a lock. ReadTraceSettings gathers the values into a local
 * TraceSettings, stronger sources after weaker ones, and builds the log file path last, once the
 * common-file flag is final. TraceConfig::ReadConfig then publishes the result, the path through
 * PathStore and the masks through atomics. PathStore frees its paths only when destroyed, so a
 * pointer handed out earlier survives later reloads.
 */
#include "base/trace/trace_config.h"

#include "base/unique_handle.h"

namespace HvBase {

namespace {

constexpr WCHAR kTraceKey[] = TEXT("SYSTEM\\CurrentControlSet\\Services\\duza0\\Trace");

// One key opened for reading, closed when the reader goes.
class ReadKey {
public:
    ReadKey(HKEY parent, LPCWSTR name) {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(parent, name, 0, KEY_QUERY_VALUE, &opened) == ERROR_SUCCESS)
            key_.Reset(opened);
    }

    bool IsOpen() const { return key_.IsValid(); }

    // A number is any data of at most 4 bytes, whatever its stored type,
    // zero-extended; longer data counts as absent. Leaves `value` alone when
    // the value is absent.
    TraceValueState ReadNumber(LPCWSTR name, DWORD* value, DWORD* read_size) const {
        // Zeroed first because the query writes only the bytes stored: a single byte 05 leaves the
        // other three at 0 and reads as 5.
        DWORD data = 0;
        DWORD size = sizeof data;
        const LSTATUS status = RegQueryValueExW(key_.Get(), name, nullptr, nullptr,
                                                reinterpret_cast<BYTE*>(&data), &size);
        if (status != ERROR_SUCCESS) return Unread(status);
        *value = data;
        *read_size = size;
        return TraceValueState::kRead;
    }

    // A text is any data that fits 520 units, whatever its stored type: its
    // whole stored units up to the first NUL (an odd last byte is no unit);
    // data that fills all 520 units without a NUL counts as absent.
    TraceValueState ReadText(LPCWSTR name, WString* value, DWORD* read_size) const {
        WCHAR buffer[kTraceTextUnits] = {};
        DWORD size = sizeof buffer;
        const LSTATUS status = RegQueryValueExW(key_.Get(), name, nullptr, nullptr,
                                                reinterpret_cast<BYTE*>(buffer), &size);
        if (status != ERROR_SUCCESS) return Unread(status);
        // Turns bytes into whole units: 7 bytes give 3 units. Stored text need not end in NUL, so
        // this count bounds the scan.
        const DWORD stored = size / DWORD{sizeof(WCHAR)};
        DWORD length = 0;
        while (length < stored && buffer[length] != 0) ++length;
        if (length == kTraceTextUnits) return TraceValueState::kUnterminated;
        value->assign(buffer, length);
        *read_size = size;
        return TraceValueState::kRead;
    }

    HKEY Handle() const { return key_.Get(); }

private:
    // Data that did not fit the reader's buffer, or any other failure: absent.
    static TraceValueState Unread(LSTATUS status) {
        return status == ERROR_MORE_DATA ? TraceValueState::kTooLong : TraceValueState::kAbsent;
    }

    UniqueRegistryKey key_;
};

}  // namespace

// The empty path gives Current() a string to point at before the first reload, so it does not
// return null.
PathStore::PathStore() { Publish(WString()); }

// Frees the strings that Current() handed out, so no reader may still hold one.
PathStore::~PathStore() {
    for (Entry* entry = entries_.load(); entry != nullptr;) {
        Entry* next = entry->next;
        delete entry;
        entry = next;
    }
}

void PathStore::Publish(const WString& path) {
    Entry* head = entries_.load(std::memory_order_acquire);
    for (Entry* entry = head; entry != nullptr; entry = entry->next) {
        if (entry->path == path) {
            current_.store(&entry->path, std::memory_order_release);
            return;
        }
    }
    // Two reloads that add the same new path at once leave two equal entries.
    auto* entry = new Entry{path, head};
    // A failed exchange writes the head it found into entry->next, so the empty body retries with
    // the link already updated. The release order makes the entry's path visible to a thread that
    // loads the pointer with acquire.
    while (!entries_.compare_exchange_weak(entry->next, entry, std::memory_order_release,
                                           std::memory_order_acquire)) {
    }
    current_.store(&entry->path, std::memory_order_release);
}

namespace {

// The reads of one key for one kind of source: each value present replaces
// the working value and names this source as where it came from.
class SourceReader {
public:
    SourceReader(const ReadKey& key, bool module_key, TraceSource source,
                 std::vector<TraceValueRead>* reads)
        : key_(key), module_key_(module_key), source_(source), reads_(reads) {}

    bool Number(LPCWSTR name, DWORD* value, TraceSource* from) const {
        DWORD size = 0;
        const TraceValueState state = key_.ReadNumber(name, value, &size);
        // The number is noted as 0 unless it was read, because `*value` otherwise still holds the
        // setting of an earlier source.
        if (reads_ != nullptr)
            reads_->push_back(
                TraceValueRead{module_key_, name, state, size, state == kRead ? *value : 0, {}});
        if (state != kRead) return false;
        if (from != nullptr) *from = source_;
        return true;
    }

    bool Text(LPCWSTR name, WString* value) const {
        DWORD size = 0;
        const TraceValueState state = key_.ReadText(name, value, &size);
        if (reads_ != nullptr)
            reads_->push_back(TraceValueRead{module_key_, name, state, size, 0,
                                             state == kRead ? *value : WString()});
        return state == kRead;
    }

private:
    static constexpr TraceValueState kRead = TraceValueState::kRead;
    const ReadKey& key_;
    const bool module_key_;
    const TraceSource source_;
    std::vector<TraceValueRead>* const reads_;
};

}  // namespace

bool ReadTraceSettings(const WString& module_name, TraceSettings* settings,
                       std::vector<TraceValueRead>* reads) {
    const ReadKey key(HKEY_LOCAL_MACHINE, kTraceKey);
    if (!key.IsOpen()) return false;

    TraceSettings s;
    WString common_name;
    const SourceReader in_key(key, false, TraceSource::kKey, reads);
    // Each later read replaces the whole value and merges no bits: EnableMask 1 in the key, 4 in
    // the module subkey and ForceEnableMask 8 end as 8.
    in_key.Number(TEXT("EnableMask"), &s.enable_mask, &s.enable_from);
    in_key.Number(TEXT("ParamsMask"), &s.params_mask, &s.params_from);
    in_key.Number(TEXT("CommonFileFlag"), &s.common_file_flag, &s.common_from);
    {
        const ReadKey module_key(key.Handle(), module_name.c_str());
        s.module_key_open = module_key.IsOpen();
        if (module_key.IsOpen()) {
            const SourceReader in_module(module_key, true, TraceSource::kModuleKey, reads);
            in_module.Number(TEXT("EnableMask"), &s.enable_mask, &s.enable_from);
            in_module.Number(TEXT("ParamsMask"), &s.params_mask, &s.params_from);
            in_module.Number(TEXT("CommonFileFlag"), &s.common_file_flag, &s.common_from);
            in_module.Number(TEXT("ContextMask"), &s.context_mask, &s.context_from);
            // The flag tested here is the one known before the Force values. If
            // ForceCommonFileFlag alone turns it on, common_name stays empty and the path is built
            // from a directory and HvTrace.
            if (s.common_file_flag != 0) in_module.Text(TEXT("CommonFileName"), &common_name);
        }
    }
    const SourceReader force(key, false, TraceSource::kForce, reads);
    force.Number(TEXT("ForceEnableMask"), &s.enable_mask, &s.enable_from);
    force.Number(TEXT("ForceParamsMask"), &s.params_mask, &s.params_from);
    force.Number(TEXT("ForceCommonFileFlag"), &s.common_file_flag, &s.common_from);
    DWORD disable_context = 0;
    // Handled after the module subkey so that a flag other than 0 overrides its ContextMask; a
    // flag of 0 or an absent one leaves the mask alone.
    if (in_key.Number(TEXT("DisableContextFlag"), &disable_context, nullptr) &&
        disable_context != 0) {
        s.context_mask = kNoTraceContext;
        s.context_from = TraceSource::kDisableContextFlag;
    }

    WString& path = s.log_file_path;
    if (s.common_file_flag != 0 && !common_name.empty()) {
        path = std::move(common_name);
        s.directory_from = TraceDirectorySource::kCommonFileName;
    } else {
        if (in_key.Text(TEXT("TracePath"), &path))
            s.directory_from = TraceDirectorySource::kTracePath;
        else
            path = DefaultTraceDirectory(&s.directory_from);
        // The empty() test must come first, since back() on an empty string is undefined. With
        // "D:\Logs" and module "abc" the result is "D:\Logs\abc.log", or "D:\Logs\HvTrace.log"
        // when the common flag is set.
        if (path.empty() || path.back() != TEXT('\\')) path += TEXT('\\');
        path += ApplyLogExtension(s.common_file_flag == 0 ? module_name : WString(TEXT("HvTrace")));
    }
    *settings = std::move(s);
    return true;
}

TraceConfig::TraceConfig(LPCWSTR module_name) : module_name_(module_name) {}

bool TraceConfig::ReadConfig() {
    TraceSettings settings;
    if (!ReadTraceSettings(module_name_, &settings)) return false;
    // Of the publishing steps only this one can throw, so it goes first and a failure leaves the
    // masks at their old values too. The exchanges are separate, so a concurrent reader can see
    // new values beside old ones.
    log_file_path_.Publish(settings.log_file_path);
    enable_mask_.exchange(settings.enable_mask);
    params_mask_.exchange(settings.params_mask);
    common_file_flag_.exchange(settings.common_file_flag);
    context_mask_.exchange(settings.context_mask);
    return true;
}

WString ApplyLogExtension(WString base_name) {
    const size_t n = base_name.size();
    // `dot + 4 == n` means that three characters follow the last dot: "a.txt" has 1 + 4 = 5 and
    // stays, while "a.b" has length 3, not 5, and becomes "a.b.log".
    const size_t dot = base_name.rfind(TEXT('.'));
    // For an empty name n - 1 would wrap to npos, which is also what rfind returns, so without n >
    // 0 the result would be "log" instead of ".log".
    if (n > 0 && dot == n - 1)
        base_name += TEXT("log");
    else if (dot == WString::npos || dot + 4 != n)
        base_name += TEXT(".log");
    return base_name;
}

WString DefaultTraceDirectory(TraceDirectorySource* from) {
    constexpr struct {
        LPCWSTR name;
        TraceDirectorySource source;
    } kVariables[] = {{TEXT("Temp"), TraceDirectorySource::kTemp},
                      {TEXT("Tmp"), TraceDirectorySource::kTmp},
                      {TEXT("windir"), TraceDirectorySource::kWindir}};
    for (const auto& variable : kVariables) {
        WCHAR buffer[kTraceTextUnits] = {};
        const DWORD length = GetEnvironmentVariableW(variable.name, buffer, kTraceTextUnits);
        // A value that needs the whole buffer or more did not fit: the
        // buffer's content is then undefined, so the variable counts as unset.
        if (length != 0 && length < kTraceTextUnits) {
            if (from != nullptr) *from = variable.source;
            return WString(buffer, length);
        }
    }
    if (from != nullptr) *from = TraceDirectorySource::kFallback;
    // Already ends in a backslash, so ReadTraceSettings appends none; a variable's value may lack
    // it.
    return TEXT("C:\\");
}

}  // namespace HvBase
