#include "base/trace/trace_config.h"

#include "base/unique_handle.h"

namespace HvBase {

namespace {

constexpr WCHAR kTraceKey[] = TEXT("SYSTEM\\CurrentControlSet\\Services\\duza0\\Trace");
constexpr DWORD kNoContext = 0xFFFFFFFF;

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
    bool ReadNumber(LPCWSTR name, DWORD* value) const {
        DWORD data = 0;
        DWORD size = sizeof data;
        if (RegQueryValueExW(key_.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data),
                             &size) != ERROR_SUCCESS)
            return false;
        *value = data;
        return true;
    }

    // A text is any data that fits 520 units, whatever its stored type: its
    // whole stored units up to the first NUL (an odd last byte is no unit);
    // data that fills all 520 units without a NUL counts as absent.
    bool ReadText(LPCWSTR name, WString* value) const {
        WCHAR buffer[kTraceTextUnits] = {};
        DWORD size = sizeof buffer;
        if (RegQueryValueExW(key_.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                             &size) != ERROR_SUCCESS)
            return false;
        const DWORD stored = size / DWORD{sizeof(WCHAR)};
        DWORD length = 0;
        while (length < stored && buffer[length] != 0) ++length;
        if (length == kTraceTextUnits) return false;
        value->assign(buffer, length);
        return true;
    }

    HKEY Handle() const { return key_.Get(); }

private:
    UniqueRegistryKey key_;
};

}  // namespace

PathStore::PathStore() { Publish(WString()); }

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
    while (!entries_.compare_exchange_weak(entry->next, entry, std::memory_order_release,
                                           std::memory_order_acquire)) {
    }
    current_.store(&entry->path, std::memory_order_release);
}

TraceConfig::TraceConfig(LPCWSTR module_name) : module_name_(module_name) {}

bool TraceConfig::ReadConfig() {
    const ReadKey key(HKEY_LOCAL_MACHINE, kTraceKey);
    if (!key.IsOpen()) return false;

    DWORD enable = 0, params = 0, common = 0, context = kNoContext;
    WString common_name;
    key.ReadNumber(TEXT("EnableMask"), &enable);
    key.ReadNumber(TEXT("ParamsMask"), &params);
    key.ReadNumber(TEXT("CommonFileFlag"), &common);
    {
        const ReadKey module_key(key.Handle(), module_name_.c_str());
        if (module_key.IsOpen()) {
            module_key.ReadNumber(TEXT("EnableMask"), &enable);
            module_key.ReadNumber(TEXT("ParamsMask"), &params);
            module_key.ReadNumber(TEXT("CommonFileFlag"), &common);
            module_key.ReadNumber(TEXT("ContextMask"), &context);
            if (common != 0) module_key.ReadText(TEXT("CommonFileName"), &common_name);
        }
    }
    key.ReadNumber(TEXT("ForceEnableMask"), &enable);
    key.ReadNumber(TEXT("ForceParamsMask"), &params);
    key.ReadNumber(TEXT("ForceCommonFileFlag"), &common);
    DWORD disable_context = 0;
    if (key.ReadNumber(TEXT("DisableContextFlag"), &disable_context) && disable_context != 0)
        context = kNoContext;

    WString path;
    if (common != 0 && !common_name.empty()) {
        path = std::move(common_name);
    } else {
        if (!key.ReadText(TEXT("TracePath"), &path)) path = DefaultTraceDirectory();
        if (path.empty() || path.back() != TEXT('\\')) path += TEXT('\\');
        path += ApplyLogExtension(common == 0 ? module_name_ : WString(TEXT("HvTrace")));
    }

    log_file_path_.Publish(path);
    enable_mask_.exchange(enable);
    params_mask_.exchange(params);
    common_file_flag_.exchange(common);
    context_mask_.exchange(context);
    return true;
}

WString ApplyLogExtension(WString base_name) {
    const size_t n = base_name.size();
    const size_t dot = base_name.rfind(TEXT('.'));
    if (n > 0 && dot == n - 1)
        base_name += TEXT("log");
    else if (dot == WString::npos || dot + 4 != n)
        base_name += TEXT(".log");
    return base_name;
}

WString DefaultTraceDirectory() {
    for (LPCWSTR name : {TEXT("Temp"), TEXT("Tmp"), TEXT("windir")}) {
        WCHAR buffer[kTraceTextUnits] = {};
        const DWORD length = GetEnvironmentVariableW(name, buffer, kTraceTextUnits);
        // A value that needs the whole buffer or more did not fit: the
        // buffer's content is then undefined, so the variable counts as unset.
        if (length != 0 && length < kTraceTextUnits) return WString(buffer, length);
    }
    return TEXT("C:\\");
}

}  // namespace HvBase
