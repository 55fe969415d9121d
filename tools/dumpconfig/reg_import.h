// Reading a .reg file for `import`: only the values the two exports write,
// in the form they write them, in their two keys, and the deletions `export`
// writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/dumpconfig/settings.h"

namespace dumpconfig {

// What a file changes in each key; none for a key the file does not name.
struct ImportedSettings {
    std::optional<Changes> kernel;
    std::optional<Changes> apps;
    bool apps_off = false;  // [-...\LocalDumps]: local dumps off, as apps --off
};

// Reads the bytes of a .reg file (see regfile/reg_file.h for the form; a
// REGEDIT4 file is in the ANSI code page). Takes the two keys, their values
// that the library writes in the form it writes them (dword: with 8 digits,
// hex(2): ended by one NUL), "MinidumpsCount"=- and "DumpCount"=- (the count
// 0) and [-...\LocalDumps]; a key named twice adds to what it named before.
// Anything else, and a file not whole, returns false with "line <n>: <what>"
// in `*error`.
bool ParseImport(std::string_view bytes, ImportedSettings* settings, std::string* error);

}  // namespace dumpconfig
