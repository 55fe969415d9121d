// The registry file of programs that host the emulation (registry_file.h).
#include "registry_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/internal.h"
#include "registry/registry_file_format.h"

namespace {

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// The whole file; false with errno set when it cannot be read.
bool ReadAll(const std::string& path, std::string* bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        bytes->append(buffer, static_cast<size_t>(got));
    }
    const int read_errno = errno;
    close(fd);
    errno = read_errno;
    return got == 0;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// The file that `path` names once symbolic links are followed; `path` itself
// when it is no link. A link whose target is missing names that target, which
// a save then creates.
bool LinkTarget(const std::string& path, std::string* target, std::string* error) {
    std::string current = path;
    for (int links = 0; links < 40; ++links) {
        struct stat status {};
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            *target = current;
            return true;
        }
        // As the kernel's protected_symlinks: a link that someone else put in
        // a sticky directory that everyone may write (/tmp) is not followed,
        // or root's save would replace whatever file that someone chose.
        struct stat directory {};
        if (stat(DirectoryOf(current).c_str(), &directory) == 0 &&
            (directory.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
            status.st_uid != geteuid() && status.st_uid != directory.st_uid) {
            errno = EACCES;
            *error = current +
                     " is a symbolic link that another user put in a shared directory; "
                     "it is not followed";
            return false;
        }
        char buffer[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), buffer, sizeof buffer);
        if (length < 0 || static_cast<size_t>(length) == sizeof buffer) {
            *error = SystemError("cannot read the symbolic link", current);
            return false;
        }
        const std::string next(buffer, static_cast<size_t>(length));
        current = next.front() == '/' || current.find('/') == std::string::npos
                      ? next
                      : DirectoryOf(current) + next;
    }
    errno = ELOOP;
    *error = SystemError("cannot follow", path);
    return false;
}

// Why an existing file cannot be replaced by a save, or "" when it can.
std::string RefusalToReplace(const std::string& path, const struct stat& status) {
    if (!S_ISREG(status.st_mode)) return path + " is not a regular file; it is left as it is";
    char mode[8];
    (void)std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    // Checked on the mode, not with access(): root may write anything, and a
    // read-only file is the owner's way of saying it is not to change.
    if ((status.st_mode & 0222) == 0)
        return path + " is read-only (mode " + mode + "); it is left as it is";
    return {};
}

// Makes the rename itself durable. Best effort: the file is already whole
// under either name, and some file systems refuse to sync a directory.
void SyncDirectoryOf(const std::string& path) {
    const int fd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Writes `bytes` to a new temporary file beside `path` and renames it over
// `path`, with the owner, group and mode of the file it replaces.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* error) {
    struct stat existing {};
    const bool exists = stat(path.c_str(), &existing) == 0;
    if (exists) {
        *error = RefusalToReplace(path, existing);
        if (!error->empty()) return false;
    }
    const mode_t mode = exists ? existing.st_mode & 07777 : 0644;
    // One name, under the writer's lock: a writer that was killed leaves its
    // temporary file, which the next save replaces instead of adding another.
    const std::string temporary = path + ".tmp";
    unlink(temporary.c_str());
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = SystemError("cannot create a temporary file beside", path);
        return false;
    }
    if (exists && fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        *error = SystemError("cannot give the new file the owner and group of", path);
    } else {
        const bool written = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
        if (!written) *error = SystemError("cannot write", temporary);
    }
    if (close(fd) != 0 && error->empty()) *error = SystemError("cannot write", temporary);
    if (error->empty() && rename(temporary.c_str(), path.c_str()) == 0) {
        SyncDirectoryOf(path);
        return true;
    }
    if (error->empty()) *error = SystemError("cannot replace", path);
    unlink(temporary.c_str());
    return false;
}

}  // namespace

namespace emu {

bool LoadRegistryFile(const std::string& path, std::string* error) {
    std::string bytes;
    if (!ReadAll(path, &bytes)) {
        if (errno == ENOENT) {
            internal::ReplaceRegistry({});
            return true;
        }
        *error = SystemError("cannot read", path);
        return false;
    }
    std::string reason;
    if (LoadRegistryBytes(bytes, &reason)) return true;
    *error = path + ": " + reason;
    return false;
}

bool SaveRegistryFile(const std::string& path, std::string* error) {
    error->clear();
    std::string target;
    if (!LinkTarget(path, &target, error)) return false;
    const std::optional<std::string> bytes =
        internal::FormatRegistryFile(internal::SnapshotRegistry());
    if (!bytes) {
        *error = "cannot write " + path +
                 ": a key's name holds a line break, which the file "
                 "form cannot keep";
        return false;
    }
    return ReplaceFile(target, *bytes, error);
}

int LockRegistryFile(const std::string& path, bool exclusive, std::string* error) {
    std::string target;
    if (!LinkTarget(path, &target, error)) return -1;
    struct stat status {};
    const bool exists = stat(target.c_str(), &status) == 0;
    if (exists && (exclusive || !S_ISREG(status.st_mode))) {
        *error = RefusalToReplace(path, status);
        if (!error->empty()) return -1;
    }
    // Every run that may use the file must be able to take the lock: a new
    // lock file is as widely readable as the registry file. flock() needs no
    // write access, so a lock file that cannot be written is opened to read.
    const std::string lock_path = target + ".lock";
    const mode_t mode = exists ? (status.st_mode & 0666) | 0444 : 0644;
    // Never through a link: the lock file is the tool's own.
    int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0 && errno == EACCES) fd = open(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // A reader in a directory it may not write, where no writer has made the
    // lock file, reads without it: a save replaces the file whole by a
    // rename, so it reads the old file or the new one.
    if (fd < 0 && !exclusive && (errno == EACCES || errno == EROFS || errno == ENOENT))
        return kReadWithoutLock;
    if (fd < 0) {
        *error = SystemError("cannot open the lock file", lock_path);
        return -1;
    }
    // Waits as long as a writer's run may take, not for one that stopped.
    for (int waited = 0;; waited += kLockPoll) {
        if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *error = SystemError("cannot lock", lock_path);
            break;
        }
        if (waited >= kLockWait) {
            *error = "another run has held " + lock_path + " for " +
                     std::to_string(kLockWait / 1000) + " seconds";
            break;
        }
        usleep(kLockPoll * 1000);
    }
    close(fd);
    return -1;
}

void UnlockRegistryFile(int lock) {
    if (lock < 0) return;  // none, or kReadWithoutLock
    flock(lock, LOCK_UN);
    close(lock);
}

std::string RegistryFileBytes() {
    return internal::FormatRegistryFile(internal::SnapshotRegistry()).value_or(std::string());
}

bool LoadRegistryBytes(std::string_view bytes, std::string* error) {
    std::vector<internal::RegistryKeyData> keys;
    if (!internal::ParseRegistryFile(bytes, &keys, error)) return false;
    internal::ReplaceRegistry(keys);
    return true;
}

}  // namespace emu
