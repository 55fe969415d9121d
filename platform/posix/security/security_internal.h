// Security descriptors as the directory records keep them (directories.cpp).
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

namespace emu::internal {

// The self-relative form of a descriptor given in either form; empty when its
// revision is not SECURITY_DESCRIPTOR_REVISION.
std::vector<BYTE> SelfRelativeBytes(PSECURITY_DESCRIPTOR descriptor);

// What Everyone (S-1-1-0) is allowed by the DACL of a self-relative
// descriptor, generic rights mapped: FILE_ALL_ACCESS for a null DACL, nothing
// when the descriptor has no DACL.
std::optional<DWORD> EveryoneAccess(const std::vector<BYTE>& self_relative);

}  // namespace emu::internal
