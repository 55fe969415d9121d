// The command line of dumpconfig trace: its four actions and their options.
#pragma once

#include <functional>
#include <string>

#include "tools/dumpconfig/trace_command.h"

namespace CLI {
class App;
}

namespace dumpconfig {

// Gives a command its usage line and its help text.
using SetCommandHelp =
    std::function<void(const CLI::App* command, std::string usage, std::string text)>;

// What the parse fills in, until FinishTraceCommand makes the command of it.
struct TraceCommandLine {
    TraceCommand command;
    CLI::App* trace = nullptr;
    CLI::App* show = nullptr;
    CLI::App* on = nullptr;
    CLI::App* off = nullptr;
    CLI::App* log = nullptr;
    std::string levels, enable_mask, header, lines, dir, common_file;
    bool file = false, debugger = false, console = false;
};

// Adds `trace` and its actions to `app`; `tool` begins each usage line.
void AddTraceCommand(CLI::App& app, const std::string& tool, const SetCommandHelp& set_help,
                     TraceCommandLine* line);

// After a parse that named `trace`: the command in line->command, or the
// reason the command line is refused.
std::string FinishTraceCommand(TraceCommandLine* line);

}  // namespace dumpconfig
