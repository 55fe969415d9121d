// The Windows host: the registry is the machine's, text reaches a console as
// UTF-16 and anything redirected as UTF-8 with CR LF line ends.
#include <windows.h>
// shellapi.h needs what windows.h declares.
#include <shellapi.h>

#include <CLI/CLI.hpp>

#include "base/unique_handle.h"
#include "reg_file.h"
#include "tools/dumpconfig/error_text.h"
#include "tools/dumpconfig/host.h"

namespace dumpconfig {

namespace {

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// Each writer returns false when the text did not reach the handle whole.
bool WriteBytes(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool WriteConsoleText(HANDLE handle, const WideString& text) {
    std::basic_string_view<WCHAR> rest(text);
    while (!rest.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<size_t>(rest.size(), 8192));
        if (!WriteConsoleW(handle, rest.data(), chunk, &written, nullptr) || written == 0)
            return false;
        rest.remove_prefix(written);
    }
    return true;
}

// A process started without the handle has nowhere to write: not a failure.
bool WriteText(DWORD which, std::string_view utf8) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
    if (IsConsole(handle)) return WriteConsoleText(handle, Widen(utf8));
    std::string crlf;
    for (const char c : utf8) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return WriteBytes(handle, crlf);
}

}  // namespace

HostText HostHelp() {
    return {
        "",
        "The registry is the machine's; writing it needs administrator rights. Runs that write\n"
        "take turns on the mutex Global\\DaRureDuzezaRur.dumpconfig; one that does not get it\n"
        "within 5 seconds writes nothing and exits with 1.\n",
        "(The quotes are PowerShell's; cmd.exe expands %NAME% within quotes itself.)\n",
        "Redirect it in cmd.exe: Windows PowerShell 5.1 re-encodes the output of a program\n"
        "that it redirects.\n",
        {}};
}

void AddHostOptions(CLI::App&, HostSettings*) {}

void StartHost() {}

std::vector<std::string> Utf8Arguments(int, char**) {
    // The narrow argv is in the ANSI code page; the wide command line is whole.
    int count = 0;
    const HvBase::UniqueLocalBlock<LPWSTR> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> arguments;
    if (!wide.IsValid()) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide.Get()[i]));
    return arguments;
}

// Runs that write serialise on this mutex: the machine's one when the global
// namespace is open to the caller, else the session's.
constexpr WCHAR kGlobalMutex[] = TEXT("Global\\DaRureDuzezaRur.dumpconfig");
constexpr WCHAR kSessionMutex[] = TEXT("Local\\DaRureDuzezaRur.dumpconfig");
constexpr DWORD kMutexWait = 5000;  // milliseconds

int RunOnHost(const HostSettings&, bool writes, Output& output,
              const std::function<int()>& command) {
    if (!writes) return command();
    LPCWSTR name = kGlobalMutex;
    HvBase::UniqueKernelHandle mutex(CreateMutexW(nullptr, FALSE, name));
    if (!mutex.IsValid() && GetLastError() == ERROR_ACCESS_DENIED) {
        name = kSessionMutex;
        mutex.Reset(CreateMutexW(nullptr, FALSE, name));
    }
    if (!mutex.IsValid()) {
        const DWORD code = GetLastError();
        output.PrintError("dumpconfig: cannot create the mutex " + Narrow(name) +
                          " that serialises the runs; nothing is written\n" + ErrorText(code) +
                          "\n");
        return 1;
    }
    const DWORD waited = WaitForSingleObject(mutex.Get(), kMutexWait);
    // An abandoned mutex is owned all the same: its last holder ended.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        const DWORD code = waited == WAIT_FAILED ? GetLastError() : ERROR_TIMEOUT;
        output.PrintError("dumpconfig: another dumpconfig run has held " + Narrow(name) + " for " +
                          std::to_string(kMutexWait / 1000) + " seconds; nothing is written\n" +
                          ErrorText(code) + "\n");
        return 1;
    }
    const int status = command();
    ReleaseMutex(mutex.Get());
    return status;
}

bool ReadInputFile(const std::string& path, std::string* bytes, std::string* error) {
    const HvBase::UniqueFileHandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        *error = ErrorText(GetLastError());
        return false;
    }
    char buffer[65536];
    DWORD got = 0;
    BOOL read = FALSE;
    while ((read = ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) && got != 0)
        bytes->append(buffer, got);
    const DWORD code = GetLastError();
    if (read) return true;
    *error = ErrorText(code);
    return false;
}

void ConsoleOutput::Print(std::string_view utf8) {
    if (!WriteText(STD_OUTPUT_HANDLE, utf8)) output_failed_ = true;
}

// Nothing is left to tell of a failed write to standard error.
void ConsoleOutput::PrintError(std::string_view utf8) { (void)WriteText(STD_ERROR_HANDLE, utf8); }

void ConsoleOutput::PrintRegFile(const WideString& text) {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    const bool written = IsConsole(handle)
                             ? WriteConsoleText(handle, text)
                             : WriteBytes(handle, regfile::Utf16LeWithMark(ToU16(text)));
    if (!written) output_failed_ = true;
}

// A redirection gets the console's code page, as console programs write; a
// process without a console the OEM code page, which a console would have.
void ConsoleOutput::PrintLog(const WideString& text) {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    if (IsConsole(handle)) {
        if (!WriteConsoleText(handle, text)) output_failed_ = true;
        return;
    }
    WideString crlf;
    for (const WCHAR c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    UINT code_page = GetConsoleOutputCP();
    if (code_page == 0) code_page = GetOEMCP();
    std::string bytes;
    if (!crlf.empty()) {
        const int size = static_cast<int>(crlf.size());
        const int length =
            WideCharToMultiByte(code_page, 0, crlf.data(), size, nullptr, 0, nullptr, nullptr);
        bytes.resize(static_cast<size_t>(length > 0 ? length : 0));
        if (length > 0)
            WideCharToMultiByte(code_page, 0, crlf.data(), size, bytes.data(), length, nullptr,
                                nullptr);
    }
    if (!WriteBytes(handle, bytes)) output_failed_ = true;
}

}  // namespace dumpconfig
