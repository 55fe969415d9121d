// The text form of the registry file (registry_file.h): reading and writing
// it, apart from files. Shared by the emulation's own sources only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/registry_tree.h"

namespace emu::internal {

struct RegistryRoot {
    HKEY key;
    const char16_t* name;
};
inline const RegistryRoot kRegistryRoots[] = {
    {HKEY_CLASSES_ROOT, u"HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, u"HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, u"HKEY_USERS"},
};

// The bytes of a "Windows Registry Editor Version 5.00" file holding `keys`;
// none when a key's name holds a line break, which the file cannot keep.
std::optional<std::string> FormatRegistryFile(const std::vector<RegistryKeyData>& keys);

// Reads the bytes of a registry file into `*keys`, in the order the file
// names them. A malformed file returns false with "line <n>: <what>" in
// `*error` and leaves `*keys` as it was.
bool ParseRegistryFile(std::string_view bytes, std::vector<RegistryKeyData>* keys,
                       std::string* error);

}  // namespace emu::internal
