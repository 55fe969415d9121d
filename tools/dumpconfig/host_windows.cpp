// The Windows host: the registry is the machine's, text reaches a console as
// UTF-16 and anything redirected as UTF-8 with CR LF line ends.
#include <windows.h>
// shellapi.h needs what windows.h declares.
#include <shellapi.h>

#include <CLI/CLI.hpp>

#include "tools/dumpconfig/host.h"
#include "tools/dumpconfig/reg_export.h"

namespace dumpconfig {

namespace {

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

void WriteBytes(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return;
        bytes.remove_prefix(written);
    }
}

void WriteConsoleText(HANDLE handle, const WideString& text) {
    std::basic_string_view<WCHAR> rest(text);
    while (!rest.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<size_t>(rest.size(), 8192));
        if (!WriteConsoleW(handle, rest.data(), chunk, &written, nullptr) || written == 0) return;
        rest.remove_prefix(written);
    }
}

void WriteText(DWORD which, std::string_view utf8) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    if (IsConsole(handle)) {
        WriteConsoleText(handle, Widen(utf8));
        return;
    }
    std::string crlf;
    for (const char c : utf8) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    WriteBytes(handle, crlf);
}

}  // namespace

HostText HostHelp() {
    return {"", "The registry is the machine's; writing it needs administrator rights.\n",
            "(The quotes are PowerShell's; cmd.exe expands %NAME% within quotes itself.)\n",
            "Redirect it in cmd.exe: Windows PowerShell 5.1 re-encodes the output of a program\n"
            "that it redirects.\n"};
}

void AddHostOptions(CLI::App&, HostSettings*) {}

void StartHost() {}

std::vector<std::string> Utf8Arguments(int, char**) {
    // The narrow argv is in the ANSI code page; the wide command line is whole.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

int RunOnHost(const HostSettings&, Output&, const std::function<int()>& command) {
    return command();
}

void ConsoleOutput::Print(std::string_view utf8) { WriteText(STD_OUTPUT_HANDLE, utf8); }

void ConsoleOutput::PrintError(std::string_view utf8) { WriteText(STD_ERROR_HANDLE, utf8); }

void ConsoleOutput::PrintRegFile(const WideString& text) {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    if (IsConsole(handle)) {
        WriteConsoleText(handle, text);
        return;
    }
    WriteBytes(handle, Utf16LeWithMark(text));
}

}  // namespace dumpconfig
