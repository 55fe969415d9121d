// The registry file of programs that host the emulation (registry_file.h).
#include "registry_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// Makes the rename itself durable. Best effort: the file is already whole
// under either name, and some file systems refuse to sync a directory.
void SyncDirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Writes `bytes` to a new temporary file beside `path` and renames it over `path`.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* error) {
    struct stat existing {};
    const mode_t mode = stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644;
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = SystemError("cannot create a temporary file beside", path);
        return false;
    }
    const bool written = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    if (!written) *error = SystemError("cannot write", temporary);
    if (close(fd) != 0 && written) *error = SystemError("cannot write", temporary);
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
    return ReplaceFile(path, RegistryFileBytes(), error);
}

std::string RegistryFileBytes() {
    return internal::FormatRegistryFile(internal::SnapshotRegistry());
}

bool LoadRegistryBytes(std::string_view bytes, std::string* error) {
    std::vector<internal::RegistryKeyData> keys;
    if (!internal::ParseRegistryFile(bytes, &keys, error)) return false;
    internal::ReplaceRegistry(keys);
    return true;
}

}  // namespace emu
