/*
 * Sends a trace command to the function for its action and hands back that function's result. It
 * also tells from the action and the dry-run flag whether a run writes the registry.
 */
#include "tools/dumpconfig/trace_command.h"

#include "tools/dumpconfig/trace_view.h"

namespace dumpconfig {

bool TraceWrites(const TraceCommand& command) {
    return (command.action == TraceCommand::Action::kOn ||
            command.action == TraceCommand::Action::kOff) &&
           !command.dry_run;
}

int RunTrace(const TraceCommand& command, Output& output) {
    switch (command.action) {
        case TraceCommand::Action::kOn:
            return RunTraceOn(command, output);
        case TraceCommand::Action::kOff:
            return RunTraceOff(command, output);
        case TraceCommand::Action::kLog:
            return RunTraceLog(command, output);
        case TraceCommand::Action::kShow:
            // Show leaves the switch, so the function ends in a return whatever the action holds.
            break;
    }
    return RunTraceShow(command, output);
}

}  // namespace dumpconfig
