// dumpconfig trace: the product's trace configuration, which setting is in
// effect for each module and why, turning it on and off, and the module's
// log file.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/dumpconfig/output.h"
#include "tools/dumpconfig/text.h"

namespace regfile {
struct Key;
}

namespace dumpconfig {

struct TraceCommand {
    enum class Action { kShow, kOn, kOff, kLog };
    Action action = Action::kShow;
    // show: only this module; on, off: its subkey, else the key (on) or every
    // module (off); log: this module, else DaRureDuzezaRur.
    std::string module;
    bool json = false;                 // show
    std::optional<DWORD> enable_mask;  // on: --levels or --enable-mask
    std::optional<DWORD> sinks;        // on: the sink bits named
    std::optional<DWORD> header;       // on: --header
    bool keep = false;                 // on: --keep
    std::optional<std::string> dir;    // on: --dir, TracePath of the key
    bool common = false;               // on: --common
    std::string common_file;           // on: --common FILE, the subkey's CommonFileName
    bool dry_run = false;              // on, off
    bool verbose = false;              // on, off
    DWORD lines = 20;                  // log: -n
    bool operator==(const TraceCommand&) const = default;
};

// Whether the run writes the registry.
bool TraceWrites(const TraceCommand& command);

int RunTrace(const TraceCommand& command, Output& output);

// One value of the trace key or of a module's subkey to write, or to delete.
struct TraceValueChange {
    std::string module;  // empty: the key
    std::string name;
    bool deleted = false;
    DWORD type = REG_DWORD;  // REG_DWORD, or REG_SZ or REG_EXPAND_SZ for a text
    DWORD number = 0;
    WideString text;
    bool operator==(const TraceValueChange&) const = default;
};

// Writes `changes` in order (import); with `dry_run` prints them and writes
// nothing. Stops at the first that fails, with its error.
int ApplyTraceChanges(const std::vector<TraceValueChange>& changes, bool dry_run, bool verbose,
                      Output& output);

// export --trace: the key and each module's subkey, the values of the table
// where the library reads them, in a form it reads as they look, and the
// table's values that are absent as their deletions, so that an import gives
// another machine the same trace; every other value in a comment. A key that
// does not exist is not exported as its deletion: importing that would take
// away every module's configuration there. Returns ERROR_FILE_NOT_FOUND,
// adding nothing, when the key does not exist, or the first error reading.
DWORD ExportTraceKeys(std::vector<regfile::Key>* keys);

}  // namespace dumpconfig
