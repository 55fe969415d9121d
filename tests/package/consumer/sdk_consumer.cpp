// A host of the installed SDK, as another team writes one: it includes the
// SDK's header, links its import library, calls both exports and reads what
// they wrote back from the registry. Built twice: with MinGW through the SDK's
// CMake package, and with clang for the Visual C++ ABI against
// DaRureDuzezaRur.lib, freestanding (no C run-time: its own entry point,
// kernel32 and advapi32 only), so it uses nothing but the Win32 calls below.
#include <DaRureDuzezaRur.h>
#include <windows.h>

namespace {

const WCHAR kCrashControl[] = L"System\\CurrentControlSet\\Control\\CrashControl";
const WCHAR kLocalDumps[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

int failures = 0;

void Print(const char* text) {
    DWORD length = 0;
    while (text[length] != 0) ++length;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, nullptr);
}

void PrintNumber(DWORD value) {
    char digits[12];
    int at = 11;
    digits[at] = 0;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    Print(digits + at);
}

void Check(bool ok, const char* what) {
    Print(ok ? "ok    " : "FAIL  ");
    Print(what);
    Print("\r\n");
    if (!ok) ++failures;
}

// Reads one value of HKLM\<key> in the given registry view; false when absent.
bool Read(LPCWSTR key, LPCWSTR name, REGSAM view, DWORD* type, BYTE* data, DWORD* size) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | view, &handle) != 0) {
        return false;
    }
    const LONG rc = RegQueryValueExW(handle, name, nullptr, type, data, size);
    RegCloseKey(handle);
    return rc == 0;
}

bool IsDword(LPCWSTR key, LPCWSTR name, DWORD expected, REGSAM view = 0) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    return Read(key, name, view, &type, reinterpret_cast<BYTE*>(&value), &size) &&
           type == REG_DWORD && size == sizeof(value) && value == expected;
}

bool IsExpandText(LPCWSTR key, LPCWSTR name, LPCWSTR expected, REGSAM view = 0) {
    WCHAR text[128];
    DWORD type = 0;
    DWORD size = sizeof(text);
    if (!Read(key, name, view, &type, reinterpret_cast<BYTE*>(text), &size) ||
        type != REG_EXPAND_SZ) {
        return false;
    }
    DWORD length = 0;  // the stored size includes the terminator
    while (expected[length] != 0) ++length;
    if (size != (length + 1) * sizeof(WCHAR)) return false;
    for (DWORD i = 0; i <= length; ++i) {
        if (text[i] != expected[i]) return false;
    }
    return true;
}

// Removes what an earlier host may have left, so every value read back is
// this run's.
void DeleteValues(LPCWSTR key, REGSAM view, const LPCWSTR* names, int count) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_SET_VALUE | view, &handle) == 0) {
        for (int i = 0; i < count; ++i) RegDeleteValueW(handle, names[i]);
        RegCloseKey(handle);
    }
}

int Run() {
    static const LPCWSTR crash_values[] = {
        L"CrashDumpEnabled",     L"DumpFile", L"MinidumpDir", L"MinidumpsCount", L"AutoReboot",
        L"AlwaysKeepMemoryDump", L"LogEvent", L"Overwrite",   L"SendAlert"};
    static const LPCWSTR dump_values[] = {L"DumpFolder", L"DumpCount", L"DumpType"};
    DeleteValues(kCrashControl, 0, crash_values, 9);
    DeleteValues(kLocalDumps, KEY_WOW64_64KEY, dump_values, 3);

    // Every flag a different byte: a member read from the wrong offset shows.
    DeDaduz::Memory::Config memory;
    memory.DumpFile = L"%SystemRoot%\\SDK.DMP";
    memory.CrashDumpEnabled = 3;
    memory.AlwaysKeepMemoryDump = 2;
    memory.AutoReboot = 1;
    memory.LogEvent = 4;
    memory.Overwrite = 0;
    memory.SendAlert = 5;
    memory.MiniDumps.Count = 17;
    memory.MiniDumps.Dir = L"%SystemRoot%\\SdkMinidump";
    const DWORD memory_result = DeDaduz::Memory::Config::Set(memory);
    Print("Memory::Config::Set returned ");
    PrintNumber(memory_result);
    Print("\r\n");
    Check(memory_result == 0, "Memory::Config::Set succeeds");
    Check(IsDword(kCrashControl, L"CrashDumpEnabled", 3), "CrashDumpEnabled = 3");
    Check(IsExpandText(kCrashControl, L"DumpFile", L"%SystemRoot%\\SDK.DMP"),
          "DumpFile = %SystemRoot%\\SDK.DMP (REG_EXPAND_SZ)");
    Check(IsExpandText(kCrashControl, L"MinidumpDir", L"%SystemRoot%\\SdkMinidump"),
          "MinidumpDir = %SystemRoot%\\SdkMinidump (REG_EXPAND_SZ)");
    Check(IsDword(kCrashControl, L"MinidumpsCount", 17), "MinidumpsCount = 17");
    Check(IsDword(kCrashControl, L"AlwaysKeepMemoryDump", 2), "AlwaysKeepMemoryDump = 2");
    Check(IsDword(kCrashControl, L"AutoReboot", 1), "AutoReboot = 1");
    Check(IsDword(kCrashControl, L"LogEvent", 4), "LogEvent = 4");
    Check(IsDword(kCrashControl, L"Overwrite", 0), "Overwrite = 0");
    Check(IsDword(kCrashControl, L"SendAlert", 5), "SendAlert = 5");

    memory.MiniDumps.Dir = L"";
    Check(DeDaduz::Memory::Config::Set(memory) == ERROR_INVALID_PARAMETER,
          "Memory::Config::Set with an empty MiniDumps.Dir returns 87");

    DeDaduz::UserApps::Config apps;
    apps.DumpFolder = L"%LOCALAPPDATA%\\SdkDumps";
    apps.DumpCount = 9;
    apps.DumpType = 2;
    const DWORD apps_result = DeDaduz::UserApps::Config::Set(apps);
    Print("UserApps::Config::Set returned ");
    PrintNumber(apps_result);
    Print("\r\n");
    Check(apps_result == 0, "UserApps::Config::Set succeeds");
    Check(IsExpandText(kLocalDumps, L"DumpFolder", L"%LOCALAPPDATA%\\SdkDumps", KEY_WOW64_64KEY),
          "LocalDumps (64-bit view) DumpFolder = %LOCALAPPDATA%\\SdkDumps");
    Check(IsDword(kLocalDumps, L"DumpCount", 9, KEY_WOW64_64KEY),
          "LocalDumps (64-bit view) DumpCount = 9");
    Check(IsDword(kLocalDumps, L"DumpType", 2, KEY_WOW64_64KEY),
          "LocalDumps (64-bit view) DumpType = 2");
    Check(!IsDword(kLocalDumps, L"DumpCount", 9, KEY_WOW64_32KEY),
          "LocalDumps (32-bit view) has not this run's DumpCount");

    Print(failures == 0 ? "sdk_consumer: all checks passed\r\n" : "sdk_consumer: FAILED\r\n");
    return failures;
}

}  // namespace

#if defined(SDK_CONSUMER_FREESTANDING)
// The entry point of the freestanding build (lld-link /entry:ConsumerEntry).
extern "C" void __cdecl ConsumerEntry() { ExitProcess(static_cast<UINT>(Run())); }
#else
int main() { return Run(); }
#endif
