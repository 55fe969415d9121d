// Reading a .reg file for `import`: only the values the two exports write,
// in the form they write them, in their two keys, and the deletions `export`
// writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/dumpconfig/settings.h"
#include "tools/dumpconfig/trace_command.h"

namespace dumpconfig {

// What a file changes in each key; none for a key the file does not name.
struct ImportedSettings {
    std::optional<Changes> kernel;
    std::optional<Changes> apps;
    bool apps_off = false;  // [-...\LocalDumps]: local dumps off, as apps --off
    bool trace = false;     // the file names the trace key or a module's subkey
    std::vector<TraceValueChange> trace_changes;  // in the file's order
};

// Reads the bytes of a .reg file (see regfile/reg_file.h for the form; a
// REGEDIT4 file is in the ANSI code page). Takes the two keys, their values
// that the library writes in the form it writes them (dword: with 8 digits,
// hex(2): ended by one NUL), "MinidumpsCount"=- and "DumpCount"=- (the count
// 0) and [-...\LocalDumps]; the trace key and its module subkeys with the
// values the library reads there, as export --trace writes them (a REG_DWORD
// of 4 bytes, REG_SZ or REG_EXPAND_SZ text ended by its NUL within 520 units,
// or "name"=-); a key named twice adds to what it named before.
// Anything else, and a file not whole, returns false with "line <n>: <what>"
// in `*error`.
bool ParseImport(std::string_view bytes, ImportedSettings* settings, std::string* error);

}  // namespace dumpconfig
