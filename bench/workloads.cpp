/*
 * Sets up the registry state that the trace benchmarks run under and provides the bare platform
 * calls that the library is compared with. Setup helpers report no errors, so callers notice a
 * failure only by its effect, while the registry and message functions return a result to check.
 * Each function closes or frees what it opens before it returns, so repeated timed calls do not
 * accumulate handles or buffers.
 */
#include "bench/workloads.h"

#include <utility>

namespace bench {

namespace {

constexpr WCHAR kTraceKey[] = TEXT("SYSTEM\\CurrentControlSet\\Services\\duza0\\Trace");
constexpr WCHAR kCrashControl[] = TEXT("System\\CurrentControlSet\\Control\\CrashControl");

// The value is passed by address and its size is always four bytes, as REG_DWORD requires.
void SetDword(HKEY key, LPCWSTR name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Registry strings are sized in bytes with the terminating NUL included: a two-character text
// gives 2 * 2 + 2 = 6.
DWORD TextBytes(LPCWSTR text) { return static_cast<DWORD>(2 * lstrlenW(text) + 2); }

}  // namespace

// The result is ignored, so calling this when the key does not exist is harmless.
void RemoveTraceConfiguration() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTraceKey); }

// The old key is removed first, so no value from an earlier configuration survives. If the key
// cannot be created, there is no configuration at all.
void ConfigureTrace(DWORD enable_mask, DWORD params_mask) {
    RemoveTraceConfiguration();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTraceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    SetDword(key, TEXT("EnableMask"), enable_mask);
    SetDword(key, TEXT("ParamsMask"), params_mask);
    RegSetValueExW(key, TEXT("TracePath"), 0, REG_SZ, reinterpret_cast<const BYTE*>(kLogDirectory),
                   TextBytes(kLogDirectory));
    RegCloseKey(key);
}

// A file that cannot be opened gives the same empty string as an empty file. Sharing for writing
// lets the read succeed while another handle has the file open to write.
std::string ReadWholeFile(LPCWSTR path) {
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string content;
    char chunk[4096];
    DWORD read = 0;
    // A successful read of zero bytes marks the end: a 5000-byte file arrives as 4096, then 904,
    // then 0.
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read != 0)
        content.append(chunk, read);
    CloseHandle(file);
    return content;
}

FileFloor::FileFloor(LPCWSTR path, std::string bytes) : path_(path), bytes_(std::move(bytes)) {}

// Opens and closes the file for every line, so that cost is part of the floor. With append access
// and no general write access, each write lands at the end of the file.
void FileFloor::WriteLine() const {
    const HANDLE file =
        CreateFileW(path_, SYNCHRONIZE | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes_.data(), static_cast<DWORD>(bytes_.size()), &written, nullptr);
    CloseHandle(file);
}

DWORD BareMemoryConfigSet(const DeDaduz::Memory::Config& config) {
    HKEY key = nullptr;
    LSTATUS code = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCrashControl, 0, nullptr,
                                   REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (code != ERROR_SUCCESS) return static_cast<DWORD>(code);
    const auto dword = [&](LPCWSTR name, DWORD value) {
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                              sizeof value);
    };
    const auto text = [&](LPCWSTR name, LPCWSTR value) {
        return RegSetValueExW(key, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value),
                              TextBytes(value));
    };
    // The chain stops at the first failed write, and code keeps that error. Values written before
    // it stay in the registry.
    if ((code = dword(TEXT("CrashDumpEnabled"), config.CrashDumpEnabled)) == ERROR_SUCCESS &&
        (code = text(TEXT("DumpFile"), config.DumpFile)) == ERROR_SUCCESS &&
        (code = text(TEXT("MinidumpDir"), config.MiniDumps.Dir)) == ERROR_SUCCESS &&
        (code = dword(TEXT("MinidumpsCount"), config.MiniDumps.Count)) == ERROR_SUCCESS &&
        (code = dword(TEXT("AlwaysKeepMemoryDump"), config.AlwaysKeepMemoryDump)) ==
            ERROR_SUCCESS &&
        (code = dword(TEXT("AutoReboot"), config.AutoReboot)) == ERROR_SUCCESS &&
        (code = dword(TEXT("LogEvent"), config.LogEvent)) == ERROR_SUCCESS &&
        (code = dword(TEXT("Overwrite"), config.Overwrite)) == ERROR_SUCCESS)
        code = dword(TEXT("SendAlert"), config.SendAlert);
    // Reached after success and failure alike, so the key is closed either way.
    RegCloseKey(key);
    return static_cast<DWORD>(code);
}

// The system allocates the buffer and stores its address in text, hence the cast. Inserts such as
// %1 stay as they are because no arguments are passed. Returns the length in characters without
// the NUL, or 0 on failure.
DWORD BareFormatMessage(DWORD code, DWORD language) {
    WCHAR* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, language, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (text != nullptr) LocalFree(text);
    return length;
}

}  // namespace bench
