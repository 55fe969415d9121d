// The native host: the registry of the emulation lives in a .reg file between
// runs, as a machine keeps its registry across processes.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <tuple>

#include "reg_file.h"
#include "registry_file.h"
#include "tools/dumpconfig/host.h"

namespace dumpconfig {

namespace {

constexpr char kDefaultRegistryFile[] = "./registry.reg";

// False when the text did not reach the stream's file whole.
bool Write(std::FILE* stream, std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written;
}

}  // namespace

HostText HostHelp() {
    return {
        "[--registry FILE] ",
        "Natively the registry is the Win32 emulation's, kept in a .reg file between runs: the\n"
        "file is read before the command and, when the command changed the registry, replaced\n"
        "after it, keeping its owner and mode. A missing file is an empty registry; a\n"
        "read-only one is refused to the commands that write. Runs that write take turns on a\n"
        "lock beside the file (FILE.lock); show and export wait only for a run that writes.\n"
        "A run that cannot get the lock within 5 seconds writes nothing and exits with 1.\n",
        "",
        "",
        {"--registry"}};
}

void AddHostOptions(CLI::App& app, HostSettings* settings) {
    settings->registry_file = kDefaultRegistryFile;
    app.add_option(
           "--registry", settings->registry_file,
           "The .reg file of the registry (default: " + std::string(kDefaultRegistryFile) + ")")
        ->type_name("FILE");
}

void StartHost() {
    // A standard descriptor the caller closed would be taken by the next file
    // opened (the lock file, say), and the output would go into it. Each gets
    // a stand-in first: standard output /dev/full, so that its writes fail as
    // a closed output's do, and the run says so by its status.
    for (const auto& [descriptor, stand_in, flags] :
         {std::tuple{STDIN_FILENO, "/dev/null", O_RDONLY},
          std::tuple{STDOUT_FILENO, "/dev/full", O_WRONLY},
          std::tuple{STDERR_FILENO, "/dev/null", O_WRONLY}}) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            const int opened = open(stand_in, flags | O_CLOEXEC);
            if (opened != descriptor && opened != -1) close(opened);
            if (opened == descriptor) fcntl(descriptor, F_SETFD, 0);
        }
    }
    // Read by the emulation at its first console write; nothing has run yet.
    setenv("WIN32EMU_CONSOLE_STDOUT", "1", 1);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

int RunOnHost(const HostSettings& settings, bool writes, Output& output,
              const std::function<int()>& command) {
    std::string error;
    const int lock = emu::LockRegistryFile(settings.registry_file, writes, &error);
    if (lock == -1) {
        output.PrintError("dumpconfig: " + error + "; nothing is written\n");
        return 1;
    }
    // Held until the file is saved: another run's load waits for this save.
    struct Unlock {
        int lock;
        ~Unlock() { emu::UnlockRegistryFile(lock); }
    } unlock{lock};
    if (!emu::LoadRegistryFile(settings.registry_file, &error)) {
        output.PrintError("dumpconfig: " + error + "; the file is left as it is\n");
        return 1;
    }
    const std::string loaded = emu::RegistryFileBytes();
    const int status = command();
    // A failed command may have written part of its values, which stay, as
    // they would in a machine's registry.
    if (emu::RegistryFileBytes() == loaded) return status;
    if (!emu::SaveRegistryFile(settings.registry_file, &error)) {
        output.PrintError("dumpconfig: " + error + "\n");
        return 1;
    }
    return status;
}

bool ReadInputFile(const std::string& path, std::string* bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (in) bytes->assign(std::istreambuf_iterator<char>(in), {});
    if (in && !in.bad()) return true;
    *error = std::strerror(errno);
    return false;
}

void ConsoleOutput::Print(std::string_view utf8) {
    if (!Write(stdout, utf8)) output_failed_ = true;
}

// Nothing is left to tell of a failed write to standard error.
void ConsoleOutput::PrintError(std::string_view utf8) { (void)Write(stderr, utf8); }

void ConsoleOutput::PrintRegFile(const WideString& text) {
    if (isatty(STDOUT_FILENO)) {
        std::string shown = Narrow(text);
        std::erase(shown, '\r');
        if (!Write(stdout, shown)) output_failed_ = true;
        return;
    }
    if (!Write(stdout, regfile::Utf16LeWithMark(ToU16(text)))) output_failed_ = true;
}

}  // namespace dumpconfig
