// Shared by the emulation's sources for files, paths and directories, and by
// the areas that hand out file-like handles or map file rights.
#pragma once

#include <string>

#include "core/internal.h"

namespace emu::internal {

// ---- paths (paths.cpp)

struct HostPath {
    std::string path;                 // absolute host path
    bool names_root = false;          // the drive or share root itself
    bool trailing_separator = false;  // the Windows path ended in '\' or '/'
};

// Maps a Windows path onto the host (see files.h). Returns 0, or the Win32
// error for a path that has no host form: ERROR_PATH_NOT_FOUND (null or
// empty), ERROR_INVALID_NAME, ERROR_BAD_PATHNAME (a share without a name) or
// ERROR_NOT_SUPPORTED ("\\?\" and "\\.\").
DWORD MapPath(const WCHAR* path, HostPath* out);

// The Win32 error for a host call on `path` that failed with `error` (an
// errno value). A missing entry is ERROR_FILE_NOT_FOUND when its directory
// exists and ERROR_PATH_NOT_FOUND when it does not.
DWORD ErrorFromErrno(int error, const std::string& path);

void ResetPaths();

// ---- handles and access (files.cpp)

// A handle value never handed out before in this process.
HANDLE NewHandleValue();

// The file-specific rights that the generic rights in `access` stand for,
// with the other rights kept.
DWORD MapGenericFileRights(DWORD access);

// ---- directory records (directories.cpp)

void ResetDirectoryRecords();

}  // namespace emu::internal
