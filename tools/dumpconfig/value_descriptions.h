// What the documented crash-dump and local-dump values mean.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace dumpconfig {

// The meaning of a number of the value `name`: "automatic memory dump" for a
// CrashDumpEnabled of 7, "restart after a crash: on" for an AutoReboot of 1;
// "not a documented value" for a number outside a value's list; nothing for
// values whose numbers are counts, and for values the tool does not know.
std::optional<std::string> NumberMeaning(std::string_view name, DWORD number);

// What the system does when the documented value `value` is absent: the
// default that applies, a number or a text, or none when the system has no
// fixed one, and what that means.
struct Absence {
    const char* value;
    enum Kind { kNone, kNumber, kText } kind;
    DWORD number;
    const char* text;
    const char* meaning;
};
const Absence* FindAbsence(std::string_view name);

// The type a documented value has, as the library writes it; none for the
// values the tool does not know.
std::optional<DWORD> DocumentedType(std::string_view name);

// The documented numbers of an enumerated value, as "0 none, 1 complete, ...";
// nothing when `number` is one of them or the value is not enumerated.
std::optional<std::string> UndocumentedNumber(std::string_view name, DWORD number);

// The documented values of both keys, in the order `show` lists the absent ones.
inline constexpr const char* kCrashControlDocumented[] = {
    "CrashDumpEnabled", "DumpFile", "MinidumpDir", "MinidumpsCount", "AlwaysKeepMemoryDump",
    "AutoReboot",       "LogEvent", "Overwrite",   "SendAlert",      "FilterPages"};
inline constexpr const char* kLocalDumpsDocumented[] = {"DumpFolder", "DumpCount", "DumpType",
                                                        "CustomDumpFlags"};

}  // namespace dumpconfig
