// The values of one registry key, read through the registry API.
#pragma once

#include <windows.h>

#include <vector>

#include "tools/dumpconfig/text.h"

namespace dumpconfig {

struct RegistryValue {
    WideString name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The keys the tool works on, below HKEY_LOCAL_MACHINE.
struct SettingsKey {
    LPCWSTR path;
    REGSAM view;        // 0 or KEY_WOW64_64KEY
    const char* title;  // how `show` names the key
};
extern const SettingsKey kCrashControlKey;
extern const SettingsKey kLocalDumpsKey;

// Reads every value of `key` in the order the registry lists them. Returns
// ERROR_FILE_NOT_FOUND when the key does not exist and leaves `*values` empty
// on any failure.
DWORD ReadValues(const SettingsKey& key, std::vector<RegistryValue>* values);

// A DWORD value of exactly four bytes.
bool AsDword(const RegistryValue& value, DWORD* number);
// The text of a string value, up to its first NUL.
WideString AsText(const RegistryValue& value);
// Data bytes as "0a 1b ...", or "(no data)".
std::string HexBytes(const std::vector<BYTE>& data);

}  // namespace dumpconfig
