// DaRureDuzezaRur: applies the machine's crash-dump settings.
//
// Two operations, each a static member of its settings record:
//   DeDaduz::Memory::Config::Set    writes the kernel crash-dump values under
//                                   HKLM\System\CurrentControlSet\Control\CrashControl;
//   DeDaduz::UserApps::Config::Set  writes the local dumps of Windows Error Reporting
//                                   under HKLM\SOFTWARE\Microsoft\Windows\Windows Error
//                                   Reporting\LocalDumps (64-bit registry view).
// Both return a Win32 error code, 0 on success. The values are written as given;
// the library does not interpret dump types, counts or flags.
#pragma once

#include <windows.h>

#include <cstddef>

#if defined(_WIN32)
#define DEDADUZ_API  // exported through the module definition file
#else
#define DEDADUZ_API __attribute__((visibility("default")))
#endif

namespace DeDaduz {

namespace Memory {

// Kernel crash-dump settings. The strings are read during the call only.
struct Config {
    LPCWSTR DumpFile;              // full memory dump path, REG_EXPAND_SZ; required
    DWORD CrashDumpEnabled;        // dump type, written unchanged
    BOOLEAN AlwaysKeepMemoryDump;  // each flag byte is written widened to REG_DWORD
    BOOLEAN AutoReboot;
    BOOLEAN LogEvent;
    BOOLEAN Overwrite;
    BOOLEAN SendAlert;
    struct {
        DWORD Count;  // small dumps to keep; 0 removes "MinidumpsCount"
        LPCWSTR Dir;  // small dump folder, REG_EXPAND_SZ; required
    } MiniDumps;

    // Returns 0, 87 when DumpFile or MiniDumps.Dir is null or empty (nothing
    // written), or the code of the first registry step that failed (the
    // values of the earlier steps stay written).
    DEDADUZ_API static DWORD Set(const Config& config);
};

}  // namespace Memory

namespace UserApps {

// Local dumps of crashing user-mode applications.
struct Config {
    LPCWSTR DumpFolder;  // REG_EXPAND_SZ; null leaves "DumpFolder" as it is
    DWORD DumpCount;     // dumps to keep; 0 removes "DumpCount"
    DWORD DumpType;      // written unchanged

    // Returns 0 or the code of the first registry step that failed.
    DEDADUZ_API static DWORD Set(const Config& config);
};

}  // namespace UserApps

// The record layouts are part of the interface.
static_assert(sizeof(DWORD) == 4 && sizeof(BOOLEAN) == 1);
static_assert(offsetof(Memory::Config, MiniDumps) == (sizeof(void*) == 4 ? 16 : 24));
static_assert(sizeof(Memory::Config) == (sizeof(void*) == 4 ? 24 : 40));
static_assert(sizeof(UserApps::Config) == (sizeof(void*) == 4 ? 12 : 16));

}  // namespace DeDaduz
