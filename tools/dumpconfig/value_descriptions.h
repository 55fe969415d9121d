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

// What the system does when the value `name` is absent, for the values whose
// absence has a documented meaning ("10, the system's default" for DumpCount).
std::optional<std::string> AbsentMeaning(std::string_view name);

// The documented numbers of an enumerated value, as "0 none, 1 complete, ...";
// nothing when `number` is one of them or the value is not enumerated.
std::optional<std::string> UndocumentedNumber(std::string_view name, DWORD number);

// The values `show` reports as absent when a key lacks them, in that order.
inline constexpr const char* kCrashControlDefaults[] = {"MinidumpsCount"};
inline constexpr const char* kLocalDumpsDefaults[] = {"DumpFolder", "DumpCount", "DumpType"};

}  // namespace dumpconfig
