// Creation of the missing directories of a log file's path, each with a fixed
// security descriptor that lets every process create and append to the log
// files while only the system and administrators control the directories.
#pragma once

#include "platform/win32.h"

namespace HvBase {

struct SidAccess {
    PSID sid;
    DWORD access_mask;
};

// Creates every directory before the last component of `path` that does not
// exist; the root (up to the first backslash, or for a path that starts with
// one, up to the first backslash at position 3 or later) is never created.
// Returns false when the path has no root, is longer than 519 characters, or
// a directory cannot be created.
bool CreatePathDirectories(LPCWSTR path);

// Builds a self-relative security descriptor with the given owner and group
// and a DACL of one access-allowed ACE per table entry, in order. Returns a
// Win32 code; on success `*out` is the descriptor, which the caller releases
// with HeapFree on the process heap.
DWORD CreateDirectorySecurity(DWORD count, const SidAccess* table, BYTE ace_flags, PSID owner,
                              PSID group, PSECURITY_DESCRIPTOR* out);

// The descriptor of the log directories, or null when it cannot be built.
PSECURITY_DESCRIPTOR GetDirectorySecurity();

}  // namespace HvBase
