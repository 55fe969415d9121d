// dumpconfig trace: the product's trace configuration, which setting is in
// effect for each module and why, turning it on and off, and the module's
// log file.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "tools/dumpconfig/output.h"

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

}  // namespace dumpconfig
