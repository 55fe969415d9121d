// Reading a .reg file for `import`: only the values the two exports write,
// with the types they write them, in their two keys.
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
};

// Reads the bytes of a .reg file: UTF-16LE after a byte-order mark, or UTF-8
// with or without one; "Windows Registry Editor Version 5.00", or "REGEDIT4"
// whose hex(2) data are narrow text. Key lines, "name"=data lines, hex lists
// continued by a backslash, ; comments and blank lines. Anything but the two
// keys and their written values (dword: for numbers, hex(2): for paths)
// returns false with "line <n>: <what>" in `*error`.
bool ParseImport(std::string_view bytes, ImportedSettings* settings, std::string* error);

}  // namespace dumpconfig
