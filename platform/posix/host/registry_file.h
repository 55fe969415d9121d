// The emulated registry kept in a .reg file, so that a program running on the
// emulation finds the registry of its last run, as a machine keeps its own.
// For programs that host the emulation (tools); not a test control: its own
// target, win32emu_host.
//
// The file form is the one regedit writes: "Windows Registry Editor Version
// 5.00", UTF-16LE with a byte-order mark, CR LF line ends, every key below the
// roots in its physical place (the 32-bit view below HKLM\SOFTWARE\WOW6432Node).
// Reading also takes UTF-8 text, with or without a byte-order mark, and
// "REGEDIT4" files, whose hex(1), hex(2) and hex(7) data are narrow text;
// narrow text is read as UTF-8. Besides keys and values a file may remove a
// key ("[-HKEY_...]") or a value ("name"=-) that it named above.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#define WIN32EMU_HOST_API __attribute__((visibility("default")))

namespace emu {

// Replaces the registry by what the file at the host path `path` holds; a
// missing file is an empty registry. A malformed or unreadable file leaves the
// registry as it was, and `*error` says why: "<path>: line <n>: <what>".
WIN32EMU_HOST_API bool LoadRegistryFile(const std::string& path, std::string* error);

// Writes the whole registry to `path`, replacing the file atomically: a
// temporary file beside it is written, synced and renamed over it, and the
// directory is synced, so a run that stops midway leaves the old file whole.
// A symbolic link is followed: its target is replaced and the link stays
// (except a link that another user put in a sticky directory everyone may
// write, which is refused, as the kernel's protected_symlinks refuses it). An
// existing file keeps its owner, group and mode (a new one gets mode 0644); a
// read-only file (no write permission bit), a file that is not a regular
// file, or one whose owner cannot be kept, is refused and left as it is. The
// temporary file is "<target>.tmp", written under the writer's lock, so a
// save that was killed leaves that one file behind, which the next replaces.
WIN32EMU_HOST_API bool SaveRegistryFile(const std::string& path, std::string* error);

// Serialises the runs that share the file at `path`, through flock() on a
// lock file beside the file's target ("<target>.lock", created when missing):
// exclusive for a run that may save the file, shared for one that only reads
// it. Waits while another run holds the lock in a conflicting way, for at
// most kLockWait milliseconds (a writer that stopped blocks no one for
// good). A run that may save is refused at once when the file is read-only,
// as SaveRegistryFile would refuse it; any run, when the file is not a
// regular file (no lock file is made beside a device or a directory).
// Returns the lock's descriptor, for UnlockRegistryFile; kReadWithoutLock for
// a reader that cannot create the lock file (its directory is not its to
// write); or -1 with `*error` saying why.
inline constexpr int kLockWait = 5000;
inline constexpr int kLockPoll = 20;
inline constexpr int kReadWithoutLock = -2;
WIN32EMU_HOST_API int LockRegistryFile(const std::string& path, bool exclusive, std::string* error);
WIN32EMU_HOST_API void UnlockRegistryFile(int lock);

// The whole registry in its file form; empty when a key's name holds a line
// break, which the form cannot keep.
WIN32EMU_HOST_API std::string RegistryFileBytes();

// As LoadRegistryFile, from the bytes of a file; `*error` is "line <n>: <what>".
WIN32EMU_HOST_API bool LoadRegistryBytes(std::string_view bytes, std::string* error);

}  // namespace emu
