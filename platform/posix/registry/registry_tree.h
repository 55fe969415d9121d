// The emulated registry as plain data, for its file form (registry_file.cpp).
// Shared by the emulation's own sources only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace emu::internal {

struct RegistryValueData {
    std::u16string name;  // empty for the default value
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// One key: its root and its path below the root, "" for the root itself.
// Paths are the physical ones: the 32-bit view's keys appear below
// HKLM\SOFTWARE\WOW6432Node, as 64-bit Windows stores them.
struct RegistryKeyData {
    HKEY root = nullptr;
    std::u16string path;
    std::vector<RegistryValueData> values;  // in the order they were first written
};

// Every key below the roots, each parent before its subkeys and subkeys in
// name order; a root is listed only when it holds values.
std::vector<RegistryKeyData> SnapshotRegistry();

// Replaces the whole registry by `keys`, creating the parents they name;
// a key listed twice gets the values of both. Every open key handle is
// closed, as by a reset.
void ReplaceRegistry(const std::vector<RegistryKeyData>& keys);

}  // namespace emu::internal
