// What the tool knows of the trace configuration: the key, its values and
// where the library reads each, the modules, and the names of the bits of
// EnableMask and ParamsMask. The library's reading itself is
// base/trace/trace_config.h, which the tool links.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <vector>

#include "tools/dumpconfig/text.h"

namespace dumpconfig {

// Below HKEY_LOCAL_MACHINE, opened without a view flag, as the library opens it.
inline constexpr WCHAR kTraceKeyPath[] = TEXT("SYSTEM\\CurrentControlSet\\Services\\duza0\\Trace");
inline constexpr char kTraceKeyTitle[] = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\duza0\\Trace";
// The module of this library, shown whether or not it has a subkey.
inline constexpr char kTraceModule[] = "DaRureDuzezaRur";

struct TraceValueRow {
    const char* name;
    bool in_key;     // read from the key
    bool in_module;  // read from a module subkey
    bool text;       // read as text (520 units), else as a number (4 bytes)
    const char* meaning;
    const char* absent;  // what applies when it is absent
};
std::span<const TraceValueRow> TraceValueRows();
// The row named `name` (in any case), or null.
const TraceValueRow* FindTraceRow(const WideString& name);

struct TraceBit {
    DWORD bit;
    const char* name;  // the library's name, "ParamFileSink"
    const char* word;  // the option's word, "file"
    const char* meaning;
};
// The levels with a meaning of their own.
std::span<const TraceBit> TraceLevelBits();
// The sinks, the header fields and keeping the log file.
std::span<const TraceBit> TraceParamBits();
// Of those, the header fields alone.
std::span<const TraceBit> TraceHeaderBits();

inline constexpr DWORD kTraceSinkBits = 0x1 | 0x8 | 0x10;
inline constexpr DWORD kTraceHeaderBits = 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000;
inline constexpr DWORD kTraceKeepBit = 0x100;
inline constexpr DWORD kTraceFileSink = 0x1;

// The names of the bits of `mask` in `bits`, then "0x..." for the rest.
std::vector<std::string> BitNames(std::span<const TraceBit> bits, DWORD mask);

// The bits that the words of a comma-separated list name ("errors,warnings";
// "all" for every bit of `bits`); false with the unknown word in `*error`.
bool ParseBitWords(std::span<const TraceBit> bits, const std::string& list, DWORD* mask,
                   std::string* error);

}  // namespace dumpconfig
