// The values of one registry key, read through the registry API.
#pragma once

#include <windows.h>

#include <vector>

#include "tools/dumpconfig/text.h"
#include "tools/dumpconfig/value_table.h"

namespace dumpconfig {

struct RegistryValue {
    WideString name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Reads every value of `key` in the order the registry lists them. Returns
// ERROR_FILE_NOT_FOUND when the key does not exist and leaves `*values` empty
// on any failure.
DWORD ReadValues(const SettingsKey& key, std::vector<RegistryValue>* values);

// The names of the subkeys of `key`, in the order the registry lists them.
// Returns ERROR_FILE_NOT_FOUND when the key does not exist.
DWORD ReadSubkeyNames(const SettingsKey& key, std::vector<WideString>* names);

// A DWORD value of exactly four bytes.
bool AsDword(const RegistryValue& value, DWORD* number);
// The text of a string value, up to its first NUL.
WideString AsText(const RegistryValue& value);
// Data bytes as "0a 1b ...", or "(no data)".
std::string HexBytes(const std::vector<BYTE>& data);

}  // namespace dumpconfig
