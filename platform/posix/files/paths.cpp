// Windows paths on the host: the drive root, its mapping of drives and shares,
// case-insensitive names and the errors of host calls (see files.h).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "files/files_internal.h"
#include "testing.h"

namespace {

using emu::internal::CompareNoCase;
using emu::internal::FromUtf8;
using emu::internal::ToUtf8;

// Turns a Windows path into a host path and host errno values into Win32 errors. MapPath finds the
// path's anchor, splits the rest into components, rejects bad names, trims and normalizes them,
// then joins them to the anchor under the spelling found on disk. The root directory and current
// drive are the only state kept between calls, guarded by one mutex and read through RootAndDrive,
// which fills in the default root when none is set. Mapping only looks at the disk: apart from the
// root and its drive C, it creates nothing.
constexpr char kDefaultDrive = 'C';

struct Root {
    std::mutex mutex;
    // Empty doubles as the "not chosen yet" mark that RootAndDrive tests, so ResetPaths only has
    // to clear it.
    std::string directory;  // empty until first use or a test sets one
    char drive = kDefaultDrive;
};

Root& TheRoot() {
    // A function-local static is built on the first call, thread-safely, so code that runs during
    // static initialization can use it too.
    static Root root;
    return root;
}

std::string WorkingDirectory() {
    std::error_code error;
    const auto path = std::filesystem::current_path(error);
    // The error_code overload does not throw. When the working directory cannot be read, "." still
    // lets the host resolve relative paths.
    return error ? std::string(".") : path.string();
}

std::string DefaultRootDirectory() {
    const char* chosen = std::getenv("WIN32EMU_ROOT");
    // Made absolute so that a later change of working directory does not move the root.
    if (chosen != nullptr && *chosen != 0) return std::filesystem::absolute(chosen).string();
    return WorkingDirectory() + "/win32emu-root";
}

void CreateRootDirectories(const std::string& directory, char drive) {
    std::error_code ignored;  // a root that cannot be made fails the calls that use it
    std::filesystem::create_directories(directory + '/' + drive, ignored);
}

// The root directory and the current drive, the root made on first use.
std::pair<std::string, char> RootAndDrive() {
    Root& root = TheRoot();
    std::lock_guard lock(root.mutex);
    if (root.directory.empty()) {
        root.directory = DefaultRootDirectory();
        CreateRootDirectories(root.directory, kDefaultDrive);
    }
    // Returned as copies taken under the lock, so callers build paths from a consistent pair
    // without holding it.
    return {root.directory, root.drive};
}

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

bool IsAsciiLetter(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool IsInvalidNameChar(WCHAR c) {
    // Separators need no entry here, as the components tested have already been split at them.
    return c < 0x20 || std::u16string_view(u"<>:\"|?*").find(c) != std::u16string_view::npos;
}

char UpperDrive(WCHAR letter) {
    // Expects an ASCII letter: 'd' (100) less 32 gives 'D' (68), and upper case passes unchanged.
    return static_cast<char>(letter >= u'a' ? letter - (u'a' - u'A') : letter);
}

// The end of the component that follows `pos`, separators before it skipped.
size_t SkipComponent(std::u16string_view path, size_t pos) {
    while (pos < path.size() && IsSeparator(path[pos])) ++pos;
    while (pos < path.size() && !IsSeparator(path[pos])) ++pos;
    return pos;
}

std::vector<std::u16string> SplitComponents(std::u16string_view text) {
    std::vector<std::u16string> parts;
    std::u16string current;
    for (WCHAR c : text) {
        if (!IsSeparator(c)) {
            current += c;
        } else if (!current.empty()) {
            // Empty components are never stored, so runs of separators collapse: "a\\\b/" gives
            // "a" and "b".
            parts.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

// Windows drops trailing dots and spaces of the last component.
void TrimLastComponent(std::vector<std::u16string>* parts) {
    if (parts->empty() || parts->back() == u"." || parts->back() == u"..") return;
    std::u16string& last = parts->back();
    while (!last.empty() && (last.back() == u'.' || last.back() == u' ')) last.pop_back();
    // A name made up only of dots and spaces, such as "...", vanishes, and the path then names its
    // parent.
    if (last.empty()) parts->pop_back();
}

// Resolves "." and ".."; below an anchor, ".." stops at the anchor.
std::vector<std::u16string> Normalize(const std::vector<std::u16string>& parts, bool anchored) {
    std::vector<std::u16string> out;
    for (const auto& part : parts) {
        if (part == u".") continue;
        // A ".." already kept in the output cannot be cancelled by another, so relative
        // "a\..\..\b" becomes "..\b", while the same text below an anchor becomes "b".
        if (part == u".." && !out.empty() && out.back() != u"..") {
            out.pop_back();
        } else if (part != u".." || !anchored) {
            out.push_back(part);
        }
    }
    return out;
}

// The entry of `directory` whose name equals `name` without regard to case.
std::optional<std::string> FindNoCase(const std::string& directory, const std::u16string& name) {
    DIR* dir = opendir(directory.c_str());
    // A directory that cannot be opened counts as having no match, so the caller keeps the name as
    // given.
    if (dir == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        if (CompareNoCase(FromUtf8(entry->d_name), name) == 0) {
            // Copied before closedir, since the entry belongs to the directory stream. If several
            // names differ only in case, the first one listed wins.
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Appends the components to `host`, each under the spelling the host has.
std::string JoinResolved(std::string host, const std::vector<std::u16string>& parts) {
    bool resolving = true;  // no entry below a missing one
    for (const auto& part : parts) {
        std::string name = ToUtf8(part);
        struct stat info {};
        // The exact spelling is tried first, which avoids a scan and prefers it over a name
        // differing only in case. lstat makes a dangling symbolic link count as present. A ".." is
        // left for the host to resolve.
        if (resolving && part != u".." && lstat((host + '/').append(name).c_str(), &info) != 0) {
            const auto found = FindNoCase(host, part);
            if (found) name = *found;
            // Once a component has no match, the later ones are appended as given without touching
            // the disk, so a new file keeps its requested case.
            resolving = found.has_value();
        }
        host += '/';
        host += name;
    }
    return host;
}

struct Anchor {
    std::string host;                   // where the path starts on the host
    std::vector<std::u16string> above;  // components of a share, resolved under `host`
    std::u16string_view rest;
    bool anchored = true;  // false: relative to the working directory
};

// Needs a non-empty path, which MapPath ensures. The double separator must be tested before the
// single one, or a share would be taken for a path on the current drive.
DWORD FindAnchor(std::u16string_view path, Anchor* anchor) {
    const auto [root, drive] = RootAndDrive();
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        if (path.size() >= 4 && (path[2] == u'?' || path[2] == u'.') && IsSeparator(path[3]))
            return ERROR_NOT_SUPPORTED;
        // In "\\srv\share\a" the first skip stops at 5 and the second at 11, so the share part is
        // "srv\share" and the rest is "\a".
        const size_t share_end = SkipComponent(path, SkipComponent(path, 2));
        anchor->above = SplitComponents(path.substr(2, share_end - 2));
        if (anchor->above.size() < 2) return ERROR_BAD_PATHNAME;
        anchor->host = root + "/UNC";
        anchor->rest = path.substr(share_end);
    } else if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == u':') {
        anchor->host = root + '/' + UpperDrive(path[0]);
        anchor->rest = path.substr(2);
    } else if (IsSeparator(path[0])) {
        anchor->host = root + '/' + drive;
        anchor->rest = path;
    } else {
        anchor->host = WorkingDirectory();
        anchor->rest = path;
        anchor->anchored = false;
    }
    return ERROR_SUCCESS;
}

bool HasInvalidName(const std::vector<std::u16string>& parts) {
    for (const auto& part : parts)
        for (WCHAR c : part)
            if (IsInvalidNameChar(c)) return true;
    return false;
}

struct ErrnoCode {
    int error;
    DWORD code;
};

// ENOENT is absent because its translation depends on the path; ErrorFromErrno handles it before
// searching here.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOTDIR, ERROR_PATH_NOT_FOUND},     {ELOOP, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},       {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},       {EEXIST, ERROR_FILE_EXISTS},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EROFS, ERROR_WRITE_PROTECT},        {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},           {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES}, {EBUSY, ERROR_SHARING_VIOLATION},
    {ETXTBSY, ERROR_SHARING_VIOLATION},  {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EINVAL, ERROR_INVALID_PARAMETER},
};

// A missing entry in an existing directory is a missing file; in a missing
// directory, a missing path.
DWORD MissingEntryError(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash);
    struct stat info {};
    // stat follows symbolic links, so a link to a directory counts as an existing parent.
    const bool parent_is_directory = stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    return parent_is_directory ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

}  // namespace

namespace emu {

void SetFileRoot(const std::string& host_directory) {
    Root& root = TheRoot();
    std::lock_guard lock(root.mutex);
    root.directory = std::filesystem::absolute(host_directory).string();
    // Drive C is made whatever the current drive is; SetFileRoot leaves that drive unchanged.
    CreateRootDirectories(root.directory, kDefaultDrive);
}

std::string FileRoot() { return RootAndDrive().first; }

void SetCurrentDrive(char letter) {
    Root& root = TheRoot();
    std::lock_guard lock(root.mutex);
    root.drive = UpperDrive(static_cast<WCHAR>(letter));
}

std::string HostPath(std::u16string_view windows_path) {
    // The view need not end in a NUL, which MapPath relies on, hence the copy. Any mapping error
    // comes back as an empty string.
    const std::u16string text(windows_path);
    internal::HostPath host;
    return internal::MapPath(text.c_str(), &host) == ERROR_SUCCESS ? host.path : std::string();
}

namespace internal {

// Writes to `out` only on success; every error return leaves it untouched.
DWORD MapPath(const WCHAR* path, HostPath* out) {
    if (path == nullptr || *path == 0) return ERROR_PATH_NOT_FOUND;
    const std::u16string_view text(path);
    Anchor anchor;
    if (const DWORD error = FindAnchor(text, &anchor)) return error;
    auto parts = SplitComponents(anchor.rest);
    // Checked before "." and ".." are resolved, so "a?\..\b" fails although "a?" would drop out.
    // The drive's colon is already gone from the rest, so any colon left is invalid.
    if (HasInvalidName(anchor.above) || HasInvalidName(parts)) return ERROR_INVALID_NAME;
    // Trimming comes first because it concerns the last component as written: in "a.\b\.." that is
    // "..", so the result keeps "a." with its dot.
    TrimLastComponent(&parts);
    parts = Normalize(parts, anchor.anchored);
    auto all = anchor.above;
    all.insert(all.end(), parts.begin(), parts.end());
    out->path = JoinResolved(anchor.host, all);
    // Also true when the components cancel out, as in "C:\a\..", but never for a path relative to
    // the working directory.
    out->names_root = anchor.anchored && parts.empty();
    // Taken from the original text, since splitting discards separators.
    out->trailing_separator = IsSeparator(text.back());
    return ERROR_SUCCESS;
}

DWORD ErrorFromErrno(int error, const std::string& path) {
    if (error == ENOENT) return MissingEntryError(path);
    for (const ErrnoCode& entry : kErrnoCodes)
        if (entry.error == error) return entry.code;
    return ERROR_GEN_FAILURE;
}

void ResetPaths() {
    Root& root = TheRoot();
    std::lock_guard lock(root.mutex);
    // The next use picks the default root afresh, reading WIN32EMU_ROOT and the working directory
    // again. Directories on disk are not removed.
    root.directory.clear();
    root.drive = kDefaultDrive;
}

}  // namespace internal
}  // namespace emu
