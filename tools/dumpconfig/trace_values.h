// The trace configuration as the tool's value table holds it (the rows of
// kTraceKey, where each is read, the bits of its masks), with what the trace
// command needs of it. The library's reading itself is
// base/trace/trace_config.h, which the tool links.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <vector>

#include "tools/dumpconfig/key_values.h"
#include "tools/dumpconfig/text.h"
#include "tools/dumpconfig/value_table.h"

namespace dumpconfig {

inline constexpr DWORD kTraceSinkBits = 0x1 | 0x8 | 0x10;
inline constexpr DWORD kTraceHeaderBits = 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000;
inline constexpr DWORD kTraceKeepBit = 0x100;
inline constexpr DWORD kTraceFileSink = 0x1;

// The row of the value `name` where the library reads it: in the key, or in a
// module's subkey; null when it reads no such value there.
const ValueRow* FindTraceRow(bool in_module, const WideString& name);
// Whether the trace knows a value of that name anywhere.
bool IsTraceValue(const WideString& name);

// The levels with a meaning of their own (EnableMask's bits).
std::span<const NamedBit> TraceLevelBits();
// The sinks, keeping the log file, the header fields (ParamsMask's bits).
std::span<const NamedBit> TraceParamBits();
// Of those, the header fields alone.
std::span<const NamedBit> TraceHeaderBits();

// The key (module empty) or a module's subkey, as the functions of
// key_values.h and the host take it; `path` and `title` hold its texts.
SettingsKey TraceSubkey(const std::string& module, WideString* path, std::string* title);

// Whether the library reads `value` of `row` as it looks, and import takes it:
// a REG_DWORD of 4 bytes for a number, REG_SZ or REG_EXPAND_SZ ended by its
// NUL within 520 units for a text.
bool InReadForm(const ValueRow& row, const RegistryValue& value);

// `text` in double quotes (appended: GCC 12 warns falsely, -Wrestrict, on "\"" + ...).
std::string Quoted(const std::string& text);

// The names of the bits of `mask` in `bits`, then "0x..." for the rest.
std::vector<std::string> BitNames(std::span<const NamedBit> bits, DWORD mask);

// The bits that the words of a comma-separated list name ("errors,warnings";
// "all" for every bit of `bits`); false with the unknown word in `*error`.
bool ParseBitWords(std::span<const NamedBit> bits, const std::string& list, DWORD* mask,
                   std::string* error);

}  // namespace dumpconfig
