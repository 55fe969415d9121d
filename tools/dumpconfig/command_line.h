// The command line of dumpconfig: its commands and their options.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/dumpconfig/host.h"
#include "tools/dumpconfig/settings.h"
#include "tools/dumpconfig/text.h"
#include "tools/dumpconfig/trace_command.h"
#include "tools/dumpconfig/value_table.h"

namespace dumpconfig {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the operation failed
inline constexpr int kExitUsage = 2;    // a bad command line; nothing was run

// How a command that writes runs: --dry-run prints the record and writes
// nothing; --verbose prints it after a successful write.
struct WriteOptions {
    bool dry_run = false;
    bool verbose = false;
    bool operator==(const WriteOptions&) const = default;
};

// dumpconfig kernel: the values of DeDaduz::Memory::Config that the options
// change; the others keep what the key holds.
struct KernelCommand {
    Changes changes;
    WriteOptions options;
    bool operator==(const KernelCommand&) const = default;
};

// dumpconfig apps: the same for DeDaduz::UserApps::Config, or --off.
struct AppsCommand {
    Changes changes;
    bool off = false;  // delete the LocalDumps key
    bool all = false;  // with its per-application subkeys
    WriteOptions options;
    bool operator==(const AppsCommand&) const = default;
};

struct ShowCommand {
    bool json = false;
    bool operator==(const ShowCommand&) const = default;
};
struct ExportCommand {
    bool trace = false;  // the trace key and its subkeys too
    bool operator==(const ExportCommand&) const = default;
};
struct ImportCommand {
    std::string file;  // UTF-8
    WriteOptions options;
    bool operator==(const ImportCommand&) const = default;
};

using Command = std::variant<KernelCommand, AppsCommand, ShowCommand, ExportCommand, ImportCommand,
                             TraceCommand>;

// Whether the command may write the registry (and so holds the host's lock
// for writers while it runs).
bool MayWrite(const Command& command);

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
