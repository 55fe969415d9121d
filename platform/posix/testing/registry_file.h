// The emulated registry kept in a .reg file, so that a program running on the
// emulation finds the registry of its last run, as a machine keeps its own.
// For programs that host the emulation (tools); not a test control.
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

#define WIN32EMU_HOST_API __attribute__((visibility("default")))

namespace emu {

// Replaces the registry by what the file at the host path `path` holds; a
// missing file is an empty registry. A malformed or unreadable file leaves the
// registry as it was, and `*error` says why: "<path>: line <n>: <what>".
WIN32EMU_HOST_API bool LoadRegistryFile(const std::string& path, std::string* error);

// Writes the whole registry to `path`, replacing the file atomically: a
// temporary file in the same directory is written, flushed and renamed over
// it, so a run that stops midway leaves the old file whole. A new file gets
// mode 0644, an existing one keeps its mode.
WIN32EMU_HOST_API bool SaveRegistryFile(const std::string& path, std::string* error);

// The whole registry in its file form.
WIN32EMU_HOST_API std::string RegistryFileBytes();

// As LoadRegistryFile, from the bytes of a file; `*error` is "line <n>: <what>".
WIN32EMU_HOST_API bool LoadRegistryBytes(std::string_view bytes, std::string* error);

}  // namespace emu
