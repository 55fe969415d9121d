// The commands of dumpconfig, run against the registry the host provides.
#pragma once

#include "tools/dumpconfig/command_line.h"
#include "tools/dumpconfig/output.h"

namespace dumpconfig {

// Runs one command and returns the exit status: kExitSuccess, or
// kExitFailure after "error <code>: <text>" on standard error.
int RunCommand(const Command& command, Output& output);

}  // namespace dumpconfig
