// Files: handles that carry the access and sharing they were opened with, each
// its own host descriptor. Writes through an append-only handle use O_APPEND,
// so each lands whole at the end of the file, also against other processes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "console/console_internal.h"
#include "files/files_internal.h"
#include "testing.h"

namespace {

using emu::internal::ErrorFromErrno;
using emu::internal::InjectLastError;

// FILE_EXECUTE counts as reading in the sharing check only; ReadFile still asks for
// FILE_READ_DATA.
constexpr DWORD kReadRights = FILE_READ_DATA | FILE_EXECUTE;
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr DWORD kShareModes = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kAcceptedFlags =
    FILE_FLAG_WRITE_THROUGH | FILE_FLAG_RANDOM_ACCESS | FILE_FLAG_SEQUENTIAL_SCAN | 0xFFFF;

// Owns one host descriptor and closes it once, which is why it cannot be copied. The table and any
// call in progress share it through shared_ptr.
struct OpenFile {
    int fd = -1;
    DWORD access = 0;  // generic rights mapped
    DWORD share = 0;
    dev_t device = 0;
    ino_t inode = 0;

    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd >= 0) close(fd);
    }
};

// What an open takes part in for sharing: opens without read, write or
// delete access are neither checked nor counted.
struct ShareUse {
    bool read, write, remove;
    explicit ShareUse(DWORD access)
        : read((access & kReadRights) != 0),
          write((access & kWriteRights) != 0),
          remove((access & DELETE) != 0) {}
    bool Any() const { return read || write || remove; }
    // Each right in use needs its own share bit; a right not in use asks for nothing. A reader
    // passes with FILE_SHARE_READ alone, a reader that also writes needs FILE_SHARE_WRITE too.
    bool AllowedBy(DWORD share) const {
        return !(read && !(share & FILE_SHARE_READ)) && !(write && !(share & FILE_SHARE_WRITE)) &&
               !(remove && !(share & FILE_SHARE_DELETE));
    }
};

// The check runs both ways: the new open must fit what the other handle shares, and the other
// handle's access must fit what the new open shares. If a reader shares only FILE_SHARE_READ, a
// later writer is refused even when it shares everything itself.
bool SharingConflicts(const OpenFile& other, DWORD access, DWORD share) {
    const ShareUse mine(access);
    const ShareUse theirs(other.access);
    if (!mine.Any() || !theirs.Any()) return false;
    return !mine.AllowedBy(other.share) || !theirs.AllowedBy(share);
}

struct FileTable {
    std::mutex mutex;
    std::unordered_map<HANDLE, std::shared_ptr<OpenFile>> handles;

    // Hands out a shared owner and drops the lock, so reads and writes run without blocking the
    // table, and the descriptor stays open until they finish even if the handle is closed
    // meanwhile.
    std::shared_ptr<OpenFile> Find(HANDLE handle) {
        std::lock_guard lock(mutex);
        auto it = handles.find(handle);
        return it == handles.end() ? nullptr : it->second;
    }

    // Call with the mutex held.
    bool Conflicts(const struct stat& file, DWORD access, DWORD share) const {
        // Files are told apart by device and inode, not by path, so two names of one file, such as
        // hard links, still conflict.
        for (const auto& entry : handles)
            if (entry.second->device == file.st_dev && entry.second->inode == file.st_ino &&
                SharingConflicts(*entry.second, access, share))
                return true;
        return false;
    }
};

FileTable& Files() {
    static FileTable table;
    return table;
}

HANDLE FailOpen(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

int OpenMode(DWORD access) {
    const bool read = (access & FILE_READ_DATA) != 0;
    const bool write = (access & kWriteRights) != 0;
    // GENERIC_WRITE maps to both write rights and so does not give O_APPEND; only FILE_APPEND_DATA
    // without FILE_WRITE_DATA does.
    const bool append_only = (access & FILE_APPEND_DATA) && !(access & FILE_WRITE_DATA);
    // The host has no open without a mode, so a handle with neither right becomes O_RDONLY.
    // ReadFile still refuses it, since it checks the recorded access and not the host mode.
    const int mode = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    return mode | (append_only ? O_APPEND : 0) | O_CLOEXEC;
}

struct HostOpen {
    int fd = -1;
    bool existed = false;
    DWORD error = ERROR_SUCCESS;
};

// Opens or creates the host file as the disposition says, and tells whether
// the file was there before.
HostOpen OpenHostFile(const std::string& path, int mode, DWORD disposition) {
    const bool may_create =
        disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    const bool may_open = disposition != CREATE_NEW;
    for (int attempt = 0; attempt < 8; ++attempt) {  // the file may come and go meanwhile
        if (may_create) {
            // O_EXCL makes the host decide in one step whether this call created the file, which
            // is what `existed` reports. A separate test before the open could be overtaken by
            // another process.
            const int fd = open(path.c_str(), mode | O_CREAT | O_EXCL, 0666);
            if (fd >= 0) return {fd, false};
            if (errno != EEXIST || !may_open) return {-1, false, ErrorFromErrno(errno, path)};
        }
        // No O_TRUNC here even when the disposition asks for it: the sharing check has not run
        // yet, and a refused open must leave the contents alone. AddOpenFile truncates later.
        const int fd = open(path.c_str(), mode);
        if (fd >= 0) return {fd, true};
        // ENOENT after EEXIST means that the name vanished between the two opens, so both are
        // tried again. A dangling symbolic link answers this way each time and ends in the error
        // after the loop. Without may_create there is no second round.
        if (errno != ENOENT || !may_create) return {-1, false, ErrorFromErrno(errno, path)};
    }
    return {-1, false, ERROR_SHARING_VIOLATION};
}

DWORD CheckOpenArguments(DWORD share, LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
                         DWORD flags, HANDLE template_file) {
    // The dispositions are consecutive, from CREATE_NEW (1) to TRUNCATE_EXISTING (5), so a range
    // test covers them.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return ERROR_INVALID_PARAMETER;
    if ((share & ~kShareModes) != 0) return ERROR_INVALID_PARAMETER;
    if ((flags & ~kAcceptedFlags) != 0 || template_file != nullptr) return ERROR_NOT_SUPPORTED;
    // Attributes with a null descriptor are accepted.
    if (attributes != nullptr && attributes->lpSecurityDescriptor != nullptr)
        return ERROR_NOT_SUPPORTED;
    return ERROR_SUCCESS;
}

// The error for a path that names a directory, or ends like one.
DWORD DirectoryOpenError(const std::string& path, DWORD disposition) {
    struct stat info {};
    // An ordinary file named with a separator at the end gets ERROR_INVALID_NAME, and so does a
    // path where nothing exists.
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return ERROR_INVALID_NAME;
    return disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED;
}

// Takes over the descriptor: it is closed when the open fails.
HANDLE AddOpenFile(const HostOpen& opened, DWORD access, DWORD share, DWORD disposition) {
    auto file = std::make_shared<OpenFile>();
    // The descriptor is stored before the first check, so that every early return below closes it
    // through the destructor.
    file->fd = opened.fd;
    file->access = access;
    file->share = share;
    struct stat info {};
    if (fstat(opened.fd, &info) != 0) return FailOpen(ErrorFromErrno(errno, ""));
    // The host lets a directory be opened for reading, so it has to be turned away here.
    if (S_ISDIR(info.st_mode)) return FailOpen(ERROR_ACCESS_DENIED);
    file->device = info.st_dev;
    file->inode = info.st_ino;
    // A file that CREATE_ALWAYS has just created is already empty.
    const bool truncate =
        disposition == TRUNCATE_EXISTING || (disposition == CREATE_ALWAYS && opened.existed);
    FileTable& table = Files();
    // One lock spans the conflict check, the truncation and the insertion. Otherwise two opens
    // that exclude each other could both pass the check before either is in the table.
    std::lock_guard lock(table.mutex);
    if (table.Conflicts(info, access, share)) return FailOpen(ERROR_SHARING_VIOLATION);
    if (truncate && ftruncate(opened.fd, 0) != 0) return FailOpen(ErrorFromErrno(errno, ""));
    const HANDLE handle = emu::internal::NewHandleValue();
    table.handles[handle] = std::move(file);
    return handle;
}

bool WriteAll(int fd, const BYTE* data, DWORD size, DWORD* done) {
    *done = 0;
    // The host may take fewer bytes than asked, so each round goes on from *done. On failure *done
    // keeps what was written, and a size of 0 never touches `data`.
    while (*done < size) {
        const ssize_t n = write(fd, data + *done, size - *done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        *done += static_cast<DWORD>(n);
    }
    return true;
}

}  // namespace

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    if (InjectLastError("CreateFileW", lpFileName)) return INVALID_HANDLE_VALUE;
    if (const DWORD error =
            CheckOpenArguments(dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                               dwFlagsAndAttributes, hTemplateFile))
        return FailOpen(error);
    // Must come before any test of the access bits: GENERIC_READ by itself does not contain
    // FILE_READ_DATA.
    const DWORD access = emu::internal::MapGenericFileRights(dwDesiredAccess);
    // Truncation needs write access, as documented.
    if (dwCreationDisposition == TRUNCATE_EXISTING && !(access & FILE_WRITE_DATA))
        return FailOpen(ERROR_INVALID_PARAMETER);
    emu::internal::HostPath host;
    if (const DWORD error = emu::internal::MapPath(lpFileName, &host)) return FailOpen(error);
    if (host.names_root || host.trailing_separator)
        return FailOpen(DirectoryOpenError(host.path, dwCreationDisposition));
    const HostOpen opened = OpenHostFile(host.path, OpenMode(access), dwCreationDisposition);
    if (opened.fd < 0) return FailOpen(opened.error);
    const HANDLE handle = AddOpenFile(opened, access, dwShareMode, dwCreationDisposition);
    // AddOpenFile has set the last error, which the SetLastError below would overwrite.
    if (handle == INVALID_HANDLE_VALUE) return handle;
    const bool reports_existing =
        dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
    // The last error is set on success too, since that is how a caller of CREATE_ALWAYS or
    // OPEN_ALWAYS learns that the file was already there.
    SetLastError(opened.existed && reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
    if (InjectLastError("WriteFile")) return FALSE;
    if (lpOverlapped != nullptr) return Fail(ERROR_NOT_SUPPORTED);
    if (lpBuffer == nullptr && nNumberOfBytesToWrite != 0) return Fail(ERROR_INVALID_USER_BUFFER);
    // A handle that is not in the file table is offered to the console before it is called
    // invalid.
    const auto file = Files().Find(hFile);
    if (!file) {
        if (!emu::internal::WriteConsoleHandle(hFile, lpBuffer, nNumberOfBytesToWrite))
            return Fail(ERROR_INVALID_HANDLE);
        if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
        return TRUE;
    }
    if ((file->access & kWriteRights) == 0) return Fail(ERROR_ACCESS_DENIED);
    DWORD done = 0;
    const bool written =
        WriteAll(file->fd, static_cast<const BYTE*>(lpBuffer), nNumberOfBytesToWrite, &done);
    // Stored on failure too: if the disk fills after 4096 of 10000 bytes, the caller gets FALSE
    // and a count of 4096.
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = done;
    return written ? TRUE : Fail(ErrorFromErrno(errno, ""));
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
    if (InjectLastError("ReadFile")) return FALSE;
    if (lpOverlapped != nullptr) return Fail(ERROR_NOT_SUPPORTED);
    if (lpBuffer == nullptr && nNumberOfBytesToRead != 0) return Fail(ERROR_INVALID_USER_BUFFER);
    const auto file = Files().Find(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    if ((file->access & FILE_READ_DATA) == 0) return Fail(ERROR_ACCESS_DENIED);
    ssize_t n = 0;
    // Repeats only after an interruption, not to fill the buffer. A short read is a success, and
    // the end of the file is TRUE with a count of 0.
    do {
        n = read(file->fd, lpBuffer, nNumberOfBytesToRead);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Fail(ErrorFromErrno(errno, ""));
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = static_cast<DWORD>(n);
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    if (InjectLastError("GetFileSize")) return INVALID_FILE_SIZE;
    const auto file = Files().Find(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    struct stat info {};
    if (fstat(file->fd, &info) != 0) {
        SetLastError(ErrorFromErrno(errno, ""));
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    // A file of 5 GiB, 0x140000000 bytes, gives 1 here and returns 0x40000000.
    if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    const auto low = static_cast<DWORD>(size);
    // A size of 4294967295 bytes has this low half, for example.
    if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);  // tells a size from a failure
    return low;
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    if (InjectLastError("DeleteFileW", lpFileName)) return FALSE;
    emu::internal::HostPath host;
    if (const DWORD error = emu::internal::MapPath(lpFileName, &host)) return Fail(error);
    struct stat info {};
    // lstat because unlink removes a link and not its target, so the link's own inode is the one
    // to check.
    if (lstat(host.path.c_str(), &info) != 0) return Fail(ErrorFromErrno(errno, host.path));
    if (S_ISDIR(info.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (host.trailing_separator) return Fail(ERROR_INVALID_NAME);
    FileTable& table = Files();
    // Held until after unlink, so that no handle enters the table between the check and the
    // removal.
    std::lock_guard lock(table.mutex);
    // Deleting opens the file for DELETE and shares everything.
    if (table.Conflicts(info, DELETE, kShareModes)) return Fail(ERROR_SHARING_VIOLATION);
    // Handles that share FILE_SHARE_DELETE do not stop this. The name goes at once, while the host
    // keeps the data until the last descriptor is closed.
    if (unlink(host.path.c_str()) != 0) return Fail(ErrorFromErrno(errno, host.path));
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
    if (InjectLastError("CloseHandle")) return FALSE;
    if (hObject == INVALID_HANDLE_VALUE) return TRUE;  // the current process's pseudo handle
    std::shared_ptr<OpenFile> closing;                 // closes after the lock is released
    {
        FileTable& table = Files();
        std::lock_guard lock(table.mutex);
        auto it = table.handles.find(hObject);
        if (it != table.handles.end()) {
            // Moved out so that the host's close runs without the table lock. If another thread is
            // still reading or writing, the descriptor closes when that call lets go of it.
            closing = std::move(it->second);
            table.handles.erase(it);
        }
    }
    if (closing || emu::internal::CloseConsoleHandle(hObject)) return TRUE;
    return Fail(ERROR_INVALID_HANDLE);
}

namespace emu {

// Counts handles, not distinct files: two opens of one file count twice, and console handles are
// not in this table.
size_t OpenFileCount() {
    FileTable& table = Files();
    std::lock_guard lock(table.mutex);
    return table.handles.size();
}

namespace internal {

HANDLE NewHandleValue() {
    // Values go up by 4 (0x1000, 0x1004, ...) and are not given out again after a close, so a
    // stale handle does not come to name a newer file. Being atomic, the counter needs no lock.
    static std::atomic<uintptr_t> next{0x1000};
    return reinterpret_cast<HANDLE>(next.fetch_add(4));
}

DWORD MapGenericFileRights(DWORD access) {
    struct Mapping {
        DWORD generic, specific;
    };
    static constexpr Mapping kMappings[] = {{GENERIC_READ, FILE_GENERIC_READ},
                                            {GENERIC_WRITE, FILE_GENERIC_WRITE},
                                            {GENERIC_EXECUTE, FILE_GENERIC_EXECUTE},
                                            {GENERIC_ALL, FILE_ALL_ACCESS}};
    DWORD mapped = access;
    // Each generic bit is replaced by its specific rights and all other bits stay: GENERIC_READ |
    // DELETE becomes FILE_GENERIC_READ | DELETE.
    for (const Mapping& m : kMappings)
        if (access & m.generic) mapped = (mapped & ~m.generic) | m.specific;
    return mapped;
}

void ResetFiles() {
    std::unordered_map<HANDLE, std::shared_ptr<OpenFile>> closing;
    {
        FileTable& table = Files();
        std::lock_guard lock(table.mutex);
        // The swap empties the table under the lock, and the descriptors close when `closing` goes
        // out of scope at the end of the function. The handle counter is not reset, so handles
        // from before stay invalid.
        closing.swap(table.handles);
    }
    ResetPaths();
    ResetDirectoryRecords();
}

}  // namespace internal
}  // namespace emu
