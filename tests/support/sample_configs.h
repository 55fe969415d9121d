// The settings records that tests and benchmarks call the exports with. Each
// member holds a value of its own, so a value written from the wrong member
// is not the one expected. The numbers need more than 16 bits and the flags
// are five different bytes, 0x80 and 0xFF among them, so a number cut to a
// WORD or a BYTE, or a flag made 0 or 1 or sign-extended, shows as well.
#pragma once

#include "api/DaRureDuzezaRur.h"

namespace test {

// Every step of the memory export writes unless `count` is 0.
inline DeDaduz::Memory::Config SampleMemoryConfig(DWORD count = 0x00010032) {
    DeDaduz::Memory::Config config{};
    config.DumpFile = TEXT("%SystemRoot%\\MEMORY.DMP");
    config.CrashDumpEnabled = 0x00012307;
    config.AlwaysKeepMemoryDump = 1;
    config.AutoReboot = 0;
    config.LogEvent = 2;
    config.Overwrite = 0x80;
    config.SendAlert = 0xFF;
    config.MiniDumps.Count = count;
    config.MiniDumps.Dir = TEXT("%SystemRoot%\\Minidump");
    return config;
}

// Every step of the applications export writes unless `count` is 0.
inline DeDaduz::UserApps::Config SampleAppsConfig(DWORD count = 0x0001000A) {
    return {TEXT("%LOCALAPPDATA%\\CrashDumps"), count, 0x00020002};
}

}  // namespace test
