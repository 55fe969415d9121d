// Applies a sample crash-dump and local-dump configuration through both
// exports of the DLL, loaded at run time as any component would, and prints
// the values that ended up in the registry.
#include <cstdio>
#include <cstring>
#include <string>

#include "api/DaRureDuzezaRur.h"

namespace {

// Loads the library, resolves both setters by their exported names, and calls each with a filled
// record, printing the returned codes. A further call repeats the memory record with an empty
// DumpFile. The keys are then read straight from the registry after the library is unloaded, so
// the listing shows the state left by all three calls.
constexpr WCHAR kCrashControl[] = TEXT("System\\CurrentControlSet\\Control\\CrashControl");
constexpr WCHAR kLocalDumps[] =
    TEXT("SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps");

std::string Narrow(const WCHAR* text) {
    std::string out;
    // Works per UTF-16 unit, so a surrogate pair prints as two question marks.
    for (; *text != 0; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

void PrintKey(const char* title, const WCHAR* path, REGSAM view) {
    std::printf("HKLM\\%s%s\n", Narrow(path).c_str(), title);
    HKEY key = nullptr;
    // A key that cannot be opened leaves just its title line in the output.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | view, &key) != 0) return;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        // RegEnumValueW overwrites both sizes with the actual lengths, so they are reset on each
        // pass.
        DWORD name_size = 256, type = 0;
        BYTE data[2048] = {};
        // Registry strings may lack a terminator. Data fills at most 2046 of the 2048 zeroed
        // bytes, leaving a zero WCHAR that stops Narrow.
        DWORD size = sizeof data - 2;
        if (RegEnumValueW(key, i, name, &name_size, nullptr, &type, data, &size) != 0) break;
        if (type == REG_DWORD) {
            DWORD value = 0;
            std::memcpy(&value, data, 4);
            std::printf("  %-22s REG_DWORD      %lu\n", Narrow(name).c_str(),
                        static_cast<unsigned long>(value));
        } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
            std::printf("  %-22s %-14s %s\n", Narrow(name).c_str(),
                        type == REG_SZ ? "REG_SZ" : "REG_EXPAND_SZ",
                        Narrow(reinterpret_cast<const WCHAR*>(data)).c_str());
        }
    }
    RegCloseKey(key);
}

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
    // Nothing checks Fn against the export's real signature, so the caller must match it exactly.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

int main() {
    HMODULE module = LoadLibraryW(TEXT("DaRureDuzezaRur.dll"));
    if (module == nullptr) {
        std::printf("cannot load DaRureDuzezaRur.dll: error %lu\n",
                    static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    // The lookup string is the mangled C++ name, so renaming the namespace or changing the
    // parameter type changes it.
    auto memory_set = Export<DWORD (*)(const DeDaduz::Memory::Config&)>(
        module, "_ZN7DeDaduz6Memory6Config3SetERKS1_");
    auto apps_set = Export<DWORD (*)(const DeDaduz::UserApps::Config&)>(
        module, "_ZN7DeDaduz8UserApps6Config3SetERKS1_");

    DeDaduz::Memory::Config memory{};
    memory.DumpFile = TEXT("%SystemRoot%\\MEMORY.DMP");
    memory.CrashDumpEnabled = 7;  // automatic memory dump
    memory.AutoReboot = 1;
    memory.LogEvent = 1;
    memory.Overwrite = 1;
    memory.MiniDumps.Count = 50;
    memory.MiniDumps.Dir = TEXT("%SystemRoot%\\Minidump");
    const DeDaduz::UserApps::Config apps{TEXT("%LOCALAPPDATA%\\CrashDumps"), 10, 2};

    std::printf("DeDaduz::Memory::Config::Set   -> %lu\n",
                static_cast<unsigned long>(memory_set(memory)));
    std::printf("DeDaduz::UserApps::Config::Set -> %lu\n",
                static_cast<unsigned long>(apps_set(apps)));
    memory.DumpFile = TEXT("");
    std::printf("DeDaduz::Memory::Config::Set with an empty DumpFile -> %lu (rejected)\n\n",
                static_cast<unsigned long>(memory_set(memory)));
    // Both function pointers point into the module, so their calls must come before this.
    FreeLibrary(module);

    PrintKey("", kCrashControl, 0);
    // The flag makes a 32-bit build read the 64-bit key instead of the redirected one.
    PrintKey(" (64-bit view)", kLocalDumps, KEY_WOW64_64KEY);
    return 0;
}
