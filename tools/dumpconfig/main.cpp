// dumpconfig: applies, shows and exports the crash-dump settings through the
// two exports of DaRureDuzezaRur, as any other component calls them.
#include "tools/dumpconfig/command_line.h"
#include "tools/dumpconfig/commands.h"
#include "tools/dumpconfig/host.h"

int main(int argc, char** argv) {
    dumpconfig::StartHost();
    dumpconfig::ConsoleOutput output;
    const dumpconfig::ParsedCommandLine parsed =
        dumpconfig::ParseCommandLine(dumpconfig::Utf8Arguments(argc, argv));
    if (!parsed.output.empty()) output.Print(parsed.output);
    if (!parsed.error.empty()) output.PrintError(parsed.error);
    const int status = !parsed.command
                           ? parsed.exit_status
                           : dumpconfig::RunOnHost(
                                 parsed.host, dumpconfig::MayWrite(*parsed.command), output,
                                 [&] { return dumpconfig::RunCommand(*parsed.command, output); });
    // What a script redirected to a file must be all there, or the run failed:
    // the one rule for every command, --help and --version included.
    if (output.OutputFailed()) {
        output.PrintError("dumpconfig: standard output could not be written whole\n");
        return status == 0 ? 1 : status;
    }
    return status;
}
