// The .reg form of registry values, as regedit writes it: "Windows Registry
// Editor Version 5.00", a [key] line per key, CR LF line ends.
#pragma once

#include <string>
#include <vector>

#include "tools/dumpconfig/key_values.h"

namespace dumpconfig {

struct ExportedKey {
    WideString path;  // from the root, "HKEY_LOCAL_MACHINE\\..."
    std::vector<RegistryValue> values;
    std::vector<WideString> comments;  // lines after the values, each beginning with ";"
};

// REG_SZ as quoted text when that gives the data back exactly, REG_DWORD as
// dword:, REG_BINARY as hex:, every other type (REG_EXPAND_SZ, REG_MULTI_SZ,
// odd sizes) as hex(type): with the bytes as stored.
WideString RegFileText(const std::vector<ExportedKey>& keys);

// The bytes of a .reg file as regedit writes it: UTF-16LE after a byte-order mark.
std::string Utf16LeWithMark(const WideString& text);

}  // namespace dumpconfig
