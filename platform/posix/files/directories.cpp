// Directories, and the security descriptors they were created with. The host
// cannot keep a Windows ACL, so the descriptor is kept here for tests and
// turned into the nearest host mode.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "files/files_internal.h"
#include "security/security_internal.h"
#include "testing.h"

namespace {

using emu::internal::ErrorFromErrno;
using emu::internal::InjectLastError;

struct Records {
    std::mutex mutex;
    std::map<std::string, std::vector<BYTE>> by_host_path;
};

Records& TheRecords() {
    static Records records;
    return records;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

bool IsDirectory(const std::string& host_path) {
    struct stat info {};
    return stat(host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Group and others get what Everyone may do; the sticky bit keeps their
// files from each other when Everyone may add entries but not delete them.
// Nothing for a descriptor without a DACL, which leaves the default mode.
std::optional<mode_t> ModeFor(const std::vector<BYTE>& descriptor) {
    if (descriptor.empty()) return std::nullopt;
    const std::optional<DWORD> everyone = emu::internal::EveryoneAccess(descriptor);
    if (!everyone) return std::nullopt;
    const DWORD access = *everyone;
    mode_t bits = 0;
    if (access & FILE_LIST_DIRECTORY) bits |= 4;
    if (access & (FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY)) bits |= 2;
    if (access & FILE_TRAVERSE) bits |= 1;
    const bool sticky = (bits & 2) && !(access & FILE_DELETE_CHILD);
    return S_IRWXU | (bits << 3) | bits | (sticky ? S_ISVTX : 0);
}

void Record(const std::string& host_path, std::vector<BYTE> descriptor) {
    Records& records = TheRecords();
    std::lock_guard lock(records.mutex);
    if (descriptor.empty())
        records.by_host_path.erase(host_path);
    else
        records.by_host_path[host_path] = std::move(descriptor);
}

}  // namespace

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    if (InjectLastError("CreateDirectoryW", lpPathName)) return FALSE;
    const PSECURITY_DESCRIPTOR given =
        lpSecurityAttributes != nullptr ? lpSecurityAttributes->lpSecurityDescriptor : nullptr;
    std::vector<BYTE> descriptor;
    if (given != nullptr) {
        descriptor = emu::internal::SelfRelativeBytes(given);
        if (descriptor.empty()) return Fail(ERROR_UNKNOWN_REVISION);
    }
    emu::internal::HostPath host;
    if (const DWORD error = emu::internal::MapPath(lpPathName, &host)) return Fail(error);
    // A drive or share exists when its directory does, as for files.
    if (host.names_root)
        return Fail(IsDirectory(host.path) ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND);
    const char* path = host.path.c_str();
    const std::optional<mode_t> mode = ModeFor(descriptor);
    if (mkdir(path, mode ? S_IRWXU : 0777) != 0)
        return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno, host.path));
    // The umask does not narrow a mode that a DACL chose.
    if (mode && chmod(path, *mode) != 0) {
        const DWORD error = ErrorFromErrno(errno, host.path);
        rmdir(path);
        return Fail(error);
    }
    Record(host.path, std::move(descriptor));
    return TRUE;
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
    if (InjectLastError("RemoveDirectoryW", lpPathName)) return FALSE;
    emu::internal::HostPath host;
    if (const DWORD error = emu::internal::MapPath(lpPathName, &host)) return Fail(error);
    if (host.names_root) return Fail(ERROR_ACCESS_DENIED);
    if (rmdir(host.path.c_str()) != 0) {
        const int error = errno;
        struct stat info {};
        const bool is_file = lstat(host.path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
        if (error == ENOTDIR && is_file) return Fail(ERROR_DIRECTORY);
        return Fail(error == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(error, host.path));
    }
    Record(host.path, {});
    return TRUE;
}

namespace emu {

std::optional<std::vector<BYTE>> DirectorySecurity(std::u16string_view path) {
    const std::u16string text(path);
    internal::HostPath host;
    if (internal::MapPath(text.c_str(), &host) != ERROR_SUCCESS) return std::nullopt;
    Records& records = TheRecords();
    std::lock_guard lock(records.mutex);
    auto it = records.by_host_path.find(host.path);
    if (it == records.by_host_path.end()) return std::nullopt;
    return it->second;
}

namespace internal {
void ResetDirectoryRecords() {
    Records& records = TheRecords();
    std::lock_guard lock(records.mutex);
    records.by_host_path.clear();
}
}  // namespace internal
}  // namespace emu
