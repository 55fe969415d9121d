#include "common/registry.h"

#include <map>
#include <string>

#include "base/error/error.h"
#include "base/last_error_guard.h"
#include "base/trace/trace.h"

namespace Registry {

namespace {

// Built by static initialisation when the module loads, read-only afterwards.
// Only its allocation can throw, and that while the module loads.
// NOLINTNEXTLINE(cert-err58-cpp)
const std::map<int, HKEY> g_roots = {
    {0, HKEY_LOCAL_MACHINE},
    {1, HKEY_CURRENT_USER},
    {2, HKEY_CLASSES_ROOT},
};

// The trace line comes first and the code is stored last, so a trace call
// that touches the last-error value cannot hide the registry's code.
template <typename... Args>
void TraceError(LPCWSTR format, Args... args) {
    HvBase::GetModuleTrace()->TraceW(HvBase::LevelError, format, args...);
}

}  // namespace

Key::Key(int root) : root_(g_roots.at(root)) {}

Key::~Key() { Close(); }

int Key::Close() {
    if (handle_ == nullptr) return NothingOpen;
    const LSTATUS code = RegCloseKey(handle_);
    if (code == ERROR_SUCCESS) {
        handle_ = nullptr;
        return Closed;
    }
    TraceError(TEXT("[%s] RegCloseKey(), 0x%08X"), TEXT("Registry::Key::Close"), code);
    SetLastError(static_cast<DWORD>(code));
    return Failed;
}

int Key::CreateSubKey(LPCWSTR name, REGSAM access) {
    Close();
    if (name == nullptr) {
        TraceError(TEXT("[%s] String %s: NULL"), TEXT("Registry::Key::CreateSubKey"),
                   TEXT("KeyName"));
        SetLastError(ERROR_INVALID_PARAMETER);
        return Failed;
    }
    if (name[0] == 0) {
        TraceError(TEXT("[%s] String %s: EMPTY"), TEXT("Registry::Key::CreateSubKey"),
                   TEXT("KeyName"));
        SetLastError(ERROR_INVALID_PARAMETER);
        return Failed;
    }
    DWORD disposition = 0;
    const LSTATUS code = RegCreateKeyExW(root_, name, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                         nullptr, &handle_, &disposition);
    if (code != ERROR_SUCCESS) {
        TraceError(TEXT("[%s] RegCreateKeyEx(KeyName: \"%s\", AccessRights: 0x%08X), 0x%08X"),
                   TEXT("Registry::Key::CreateSubKey"), name, access, code);
        SetLastError(static_cast<DWORD>(code));
        return Failed;
    }
    if (disposition == REG_CREATED_NEW_KEY) return Created;
    if (disposition != REG_OPENED_EXISTING_KEY)
        TraceError(TEXT("[%s] Disposition: 0x%08X"), TEXT("Registry::Key::CreateSubKey"),
                   disposition);
    return Opened;
}

Record::Record(const Key& key) : handle_(key.handle_) {
    if (handle_ == nullptr) {
        // This path leaves the caller's last-error value as it was, although
        // the record's message lookup makes platform calls of its own.
        const HvBase::LastErrorGuard keep;
        TraceError(TEXT("[%s] Not any registry key has been opened"),
                   TEXT("Registry::Record::Record"));
        HvBase::ThrowError(HvBase::ErrorCode(ERROR_BADKEY), TEXT("common\\registry"), 225,
                           TEXT("Registry::Record::Record"));
    }
}

bool Record::SetValue(LPCWSTR name, DWORD type, const void* data, DWORD size) {
    const LSTATUS code =
        RegSetValueExW(handle_, name, 0, type, static_cast<const BYTE*>(data), size);
    if (code == ERROR_SUCCESS) return true;
    TraceError(TEXT("[%s] RegSetValueEx(), 0x%08X"), TEXT("Registry::Record::SetValue"), code);
    SetLastError(static_cast<DWORD>(code));
    return false;
}

bool Record::SetValue_DWORD(LPCWSTR name, DWORD value) {
    return SetValue(name, REG_DWORD, &value, sizeof value);
}

bool Record::SetValue_String(LPCWSTR name, LPCWSTR text, bool expandable) {
    if (text == nullptr) {
        TraceError(TEXT("[%s] Pointer %s: NULL"), TEXT("Registry::Record::SetValue_String"),
                   TEXT("String"));
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The size is 2 * length + 2 bytes, the terminator included, in DWORD
    // arithmetic; a text whose size a DWORD cannot hold (more than 0x7FFFFFFE
    // characters) is refused.
    constexpr size_t kMaxLength = (0xFFFFFFFFu - sizeof(WCHAR)) / sizeof(WCHAR);
    const size_t length = std::char_traits<WCHAR>::length(text);
    if (length > kMaxLength) {
        TraceError(TEXT("[%s] String %s: TOO LONG"), TEXT("Registry::Record::SetValue_String"),
                   TEXT("String"));
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const DWORD type = expandable ? REG_EXPAND_SZ : REG_SZ;
    const DWORD size = 2u * static_cast<DWORD>(length) + 2u;
    return SetValue(name, type, text, size);
}

bool Record::DeleteValue(LPCWSTR name) {
    const LSTATUS code = RegDeleteValueW(handle_, name);
    if (code == ERROR_SUCCESS) return true;
    if (code != ERROR_FILE_NOT_FOUND)
        TraceError(TEXT("[%s] RegDeleteValue(), 0x%08X"), TEXT("Registry::Record::DeleteValue"),
                   code);
    SetLastError(static_cast<DWORD>(code));
    return false;
}

}  // namespace Registry
