// What differs between the Windows build and the native build on the Win32
// emulation: the command line's text, the console, and where the registry is.
// host_windows.cpp and host_posix.cpp implement it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/dumpconfig/key_values.h"
#include "tools/dumpconfig/output.h"

namespace CLI {
class App;
}

namespace dumpconfig {

// The options the host adds to the tool's own.
struct HostSettings {
    std::string registry_file;  // native build: the .reg file that holds the registry
};

// What the help says about the host.
struct HostText {
    std::string usage_prefix;   // the host's options before the command, "" or ending in a blank
    std::string registry_note;  // where the registry is, one line ended by "\n"
    std::string examples_note;  // how to read the examples' quoting here, "" or lines ended by "\n"
    std::string export_note;    // how to redirect the export here, "" or lines ended by "\n"
    std::vector<std::string> value_options;  // the host's options that take a value
};
HostText HostHelp();

// Natively: --registry FILE. On Windows the registry is the machine's: none.
void AddHostOptions(CLI::App& app, HostSettings* settings);

// Prepares the process before anything else runs. Natively the emulated
// console becomes the process's standard output, as a console program's
// console is the terminal it was started from.
void StartHost();

// The program's arguments after its name, in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Runs `command` against the host's registry and returns its exit status.
// `writes` tells whether the command may write the registry: such runs are
// serialised, each holding the host's lock from its first read to the end of
// its last export call, so no run writes back values another has changed
// meanwhile; a run that only reads waits for a writer to finish. Natively the
// lock is the registry file's; the file is loaded first and, when the command
// changed the registry, saved after it; a file that cannot be locked, loaded
// or saved is reported and the status is 1 (the command does not run when
// the file cannot be locked or loaded). On Windows writing runs take a named
// mutex; a run that cannot get it within a few seconds says so and returns 1
// without running the command.
int RunOnHost(const HostSettings& settings, bool writes, Output& output,
              const std::function<int()>& command);

// The bytes of the file at the path `path` (UTF-8); false with why in
// `*error`, one line: the system's text for the error.
bool ReadInputFile(const std::string& path, std::string* bytes, std::string* error);

// The process's standard output and error.
class ConsoleOutput : public Output {
public:
    void Print(std::string_view utf8) override;
    void PrintError(std::string_view utf8) override;
    void PrintRegFile(const WideString& text) override;
#if defined(_WIN32)
    void PrintLog(const WideString& text) override;
#endif
    // Whether a write to standard output failed or was cut short (a full
    // disk, a closed pipe): what was printed is then not all there.
    bool OutputFailed() const { return output_failed_; }

private:
    bool output_failed_ = false;
};

}  // namespace dumpconfig
