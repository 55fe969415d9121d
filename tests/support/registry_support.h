// Registry helpers for tests that run on both builds: they use only Win32
// calls, so the same test checks the emulation and Wine's real registry.
#pragma once

#include <cstring>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <vector>

#include "base/wstring.h"
#include "platform/win32.h"

#if !defined(_WIN32)
#include "testing.h"
#endif

namespace test {

using HvBase::WString;

constexpr WCHAR kCrashControl[] = TEXT("System\\CurrentControlSet\\Control\\CrashControl");
constexpr WCHAR kLocalDumps[] =
    TEXT("SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps");
// A key of the tests' own, below any of the three roots (HKCU mostly).
constexpr WCHAR kScratch[] = TEXT("Software\\DaRureDuzezaRur Tests");
// Both registry views, whichever is the process's own (32-bit or x64 build).
constexpr REGSAM kBothViews[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
constexpr WCHAR kTraceServiceKey[] = TEXT("SYSTEM\\CurrentControlSet\\Services\\duza0");
constexpr WCHAR kTraceKey[] = TEXT("SYSTEM\\CurrentControlSet\\Services\\duza0\\Trace");
constexpr WCHAR kTraceModuleKey[] =
    TEXT("SYSTEM\\CurrentControlSet\\Services\\duza0\\Trace\\DaRureDuzezaRur");

struct StoredValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool operator==(const StoredValue&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const StoredValue& v) {
    out << "{type " << v.type << ", " << v.data.size() << " bytes:";
    for (BYTE b : v.data) out << ' ' << static_cast<int>(b);
    return out << '}';
}

inline StoredValue Dword(DWORD value) {
    StoredValue v{REG_DWORD, std::vector<BYTE>(4)};
    std::memcpy(v.data.data(), &value, 4);
    return v;
}

// Text with its terminating NUL, as the library stores strings.
inline StoredValue Text(DWORD type, const WString& text) {
    StoredValue v{type, std::vector<BYTE>((text.size() + 1) * sizeof(WCHAR))};
    std::memcpy(v.data.data(), text.c_str(), v.data.size());
    return v;
}

// Strings each ended by a NUL, and a final NUL closing the list.
inline WString MultiString(std::initializer_list<LPCWSTR> strings) {
    WString text;
    for (LPCWSTR s : strings) {
        text += s;
        text += WCHAR{0};
    }
    text += WCHAR{0};
    return text;
}

// `view` is 0, KEY_WOW64_64KEY or KEY_WOW64_32KEY.
inline std::optional<StoredValue> ReadValue(HKEY root, LPCWSTR path, LPCWSTR name,
                                            REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return std::nullopt;
    StoredValue v;
    DWORD size = 0;
    LSTATUS code = RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size);
    if (code == ERROR_SUCCESS) {
        v.data.resize(size);
        code = RegQueryValueExW(key, name, nullptr, &v.type, v.data.data(), &size);
    }
    RegCloseKey(key);
    if (code != ERROR_SUCCESS) return std::nullopt;
    return v;
}

inline bool KeyExists(HKEY root, LPCWSTR path, REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

inline void WriteValue(HKEY root, LPCWSTR path, LPCWSTR name, const StoredValue& v,
                       REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExW(key, name, 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
    RegCloseKey(key);
}

inline void DeleteTree(HKEY root, LPCWSTR path, REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
    RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
    // The emptied key itself stays; callers only need it empty.
}

// Raw bytes of any type, for values stored with odd types or sizes.
inline StoredValue Raw(DWORD type, std::vector<BYTE> data) {
    return StoredValue{type, std::move(data)};
}

// A fresh registry for each test: on POSIX the emulation starts over; on
// Windows the keys that tests write are emptied.
inline void ResetTestRegistry() {
#if defined(_WIN32)
    RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kScratch);
    for (const REGSAM view : kBothViews) {
        DeleteTree(HKEY_LOCAL_MACHINE, kScratch, view);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kScratch, view, 0);
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTraceServiceKey);
    DeleteTree(HKEY_LOCAL_MACHINE, kCrashControl);
    DeleteTree(HKEY_LOCAL_MACHINE, kLocalDumps, KEY_WOW64_64KEY);
    DeleteTree(HKEY_LOCAL_MACHINE, kLocalDumps, KEY_WOW64_32KEY);
#else
    emu::Reset();
#endif
}

}  // namespace test
