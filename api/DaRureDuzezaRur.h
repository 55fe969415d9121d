// DaRureDuzezaRur: applies the machine's crash-dump settings.
// For integrators: share/doc/DaRureDuzezaRur/sdk.md of the SDK.
//
// Two operations, each a static member of its settings record:
//   DeDaduz::Memory::Config::Set    writes the kernel crash-dump values under
//                                   HKLM\System\CurrentControlSet\Control\CrashControl;
//   DeDaduz::UserApps::Config::Set  writes the local dumps of Windows Error Reporting
//                                   under HKLM\SOFTWARE\Microsoft\Windows\Windows Error
//                                   Reporting\LocalDumps (64-bit registry view).
// Both return a Win32 error code, 0 on success. The values are written as given;
// the library does not interpret dump types, counts or flags.
//
// The header is C++11 and needs nothing but <windows.h>. It fixes what the DLL
// was built with, so the project's own settings do not matter: the calling
// convention of both operations and the packing of both records.
#pragma once

#if !defined(__cplusplus)
#error "DaRureDuzezaRur.h is C++ (C++11 or later): the operations are static members of C++ records"
#elif __cplusplus < 201103L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 201103L)
// Visual C++ reports __cplusplus as 199711L without /Zc:__cplusplus; _MSVC_LANG
// (from Visual C++ 2015 Update 3) holds its standard.
#error "DaRureDuzezaRur.h needs C++11 or later (-std=c++11, /std:c++14)"
#endif

// The SDK's version: the build takes the project's version from these lines
// (cmake/header_version.cmake).
#define DARURE_VERSION_MAJOR 1
#define DARURE_VERSION_MINOR 0
#define DARURE_VERSION_PATCH 0
#define DARURE_VERSION_STRING "1.0.0"

#include <windows.h>

#if defined(_WIN32)
#define DEDADUZ_API  // exported through the module definition file
// The DLL's exports are __cdecl; named here so that a project whose default is
// another convention (/Gz, /Gv, -mrtd) still calls, and links, these names.
#define DEDADUZ_CALL __cdecl
#else
#define DEDADUZ_API __attribute__((visibility("default")))
#define DEDADUZ_CALL
#endif

// The records as the DLL was built, natural alignment, whatever #pragma pack,
// /Zp or -fpack-struct=<n> the project uses around the include. The packing is
// the records' widest member, the pointer: the same layout as Visual C++'s
// default /Zp8, and a value that clang-cl honours under /Zp1 (it ignores a
// #pragma pack at or above the target's default, 8 on i686).
#if defined(_WIN64) || defined(__LP64__)
#pragma pack(push, 8)
#else
#pragma pack(push, 4)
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
    DEDADUZ_API static DWORD DEDADUZ_CALL Set(const Config& config);
};

}  // namespace Memory

namespace UserApps {

// Local dumps of crashing user-mode applications.
struct Config {
    LPCWSTR DumpFolder;  // REG_EXPAND_SZ; null leaves "DumpFolder" as it is
    DWORD DumpCount;     // dumps to keep; 0 removes "DumpCount"
    DWORD DumpType;      // written unchanged

    // Returns 0 or the code of the first registry step that failed.
    DEDADUZ_API static DWORD DEDADUZ_CALL Set(const Config& config);
};

}  // namespace UserApps

// The record layouts are part of the interface: a caller built by another
// compiler passes the record by reference, so every member sits where these
// assertions put it, on 32-bit (i686) and 64-bit (x64) Windows alike.
#if defined(offsetof)
#define DEDADUZ_OFFSET(record, member) offsetof(record, member)
#else
#define DEDADUZ_OFFSET(record, member) __builtin_offsetof(record, member)
#endif
#define DEDADUZ_LAYOUT(record, member, at32, at64)                                          \
    static_assert(DEDADUZ_OFFSET(record, member) == (sizeof(void*) == 4 ? (at32) : (at64)), \
                  #record "::" #member " is not at its published offset")

static_assert(sizeof(DWORD) == 4, "DWORD is 32 bits");
static_assert(sizeof(BOOLEAN) == 1, "BOOLEAN is one byte");
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "a 32-bit or 64-bit target");

// Where both offsets are the same, the choice between them is one value twice.
// NOLINTBEGIN(bugprone-branch-clone)
// clang-format off
DEDADUZ_LAYOUT(Memory::Config, DumpFile,              0,  0);
DEDADUZ_LAYOUT(Memory::Config, CrashDumpEnabled,      4,  8);
DEDADUZ_LAYOUT(Memory::Config, AlwaysKeepMemoryDump,  8, 12);
DEDADUZ_LAYOUT(Memory::Config, AutoReboot,            9, 13);
DEDADUZ_LAYOUT(Memory::Config, LogEvent,             10, 14);
DEDADUZ_LAYOUT(Memory::Config, Overwrite,            11, 15);
DEDADUZ_LAYOUT(Memory::Config, SendAlert,            12, 16);
DEDADUZ_LAYOUT(Memory::Config, MiniDumps,            16, 24);
DEDADUZ_LAYOUT(Memory::Config, MiniDumps.Count,      16, 24);
DEDADUZ_LAYOUT(Memory::Config, MiniDumps.Dir,        20, 32);
DEDADUZ_LAYOUT(UserApps::Config, DumpFolder,          0,  0);
DEDADUZ_LAYOUT(UserApps::Config, DumpCount,           4,  8);
DEDADUZ_LAYOUT(UserApps::Config, DumpType,            8, 12);
// clang-format on
// NOLINTEND(bugprone-branch-clone)
static_assert(sizeof(Memory::Config) == (sizeof(void*) == 4 ? 24 : 40),
              "Memory::Config has its published size");
static_assert(sizeof(UserApps::Config) == (sizeof(void*) == 4 ? 12 : 16),
              "UserApps::Config has its published size");

#undef DEDADUZ_LAYOUT
#undef DEDADUZ_OFFSET

}  // namespace DeDaduz

#pragma pack(pop)
