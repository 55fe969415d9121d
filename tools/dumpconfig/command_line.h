// The command line of dumpconfig: its commands and their options.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/dumpconfig/host.h"
#include "tools/dumpconfig/text.h"

namespace dumpconfig {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the operation failed
inline constexpr int kExitUsage = 2;    // a bad command line; nothing was run

// dumpconfig kernel: the members of DeDaduz::Memory::Config; what is not
// given is 0, as the record's members.
struct KernelCommand {
    WideString dump_file;
    WideString minidump_dir;
    DWORD type = 0;       // CrashDumpEnabled
    DWORD minidumps = 0;  // MiniDumps.Count
    bool always_keep = false;
    bool auto_reboot = false;
    bool log_event = false;
    bool overwrite = false;
    bool send_alert = false;
    bool operator==(const KernelCommand&) const = default;
};

// dumpconfig apps: the members of DeDaduz::UserApps::Config.
struct AppsCommand {
    std::optional<WideString> folder;  // none leaves DumpFolder as it is
    DWORD count = 0;                   // 0 removes DumpCount
    DWORD type = 0;
    bool operator==(const AppsCommand&) const = default;
};

struct ShowCommand {
    bool operator==(const ShowCommand&) const = default;
};
struct ExportCommand {
    bool operator==(const ExportCommand&) const = default;
};

using Command = std::variant<KernelCommand, AppsCommand, ShowCommand, ExportCommand>;

// A command to run, or what to print instead: the help or the version on
// standard output with status 0, or an error line and the usage on standard
// error with status 2.
struct ParsedCommandLine {
    std::optional<Command> command;
    HostSettings host;
    int exit_status = kExitSuccess;
    std::string output;
    std::string error;
};

// `arguments` are the program's arguments after its name, in UTF-8.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// A number as the options take it: decimal, or hex after "0x", from 0 to
// 0xFFFFFFFF; no sign, no blanks.
bool ParseNumber(const std::string& text, DWORD* number);

}  // namespace dumpconfig
