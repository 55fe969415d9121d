// Runs dumpconfig.exe as a process, for the Windows builds of the tool's
// process-level tests (natively they fork the tool instead).
#pragma once

#if defined(_WIN32)

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_support.h"

namespace test {

// One argument as CommandLineToArgvW takes it back.
inline WString QuoteArgument(const WString& argument) {
    WString quoted = TEXT("\"");
    size_t backslashes = 0;
    for (const WCHAR c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + TEXT("\"");
}

struct ToolRun {
    int status = -1;  // -1 when the tool could not be started
    std::string out;  // standard output and error, as written
    std::string err;
};

// Runs the dumpconfig.exe beside the test program with `arguments`, its
// standard output and error going to the files "out" and "err" of `scratch`.
// The tool inherits the test's environment.
inline ToolRun RunTool(const std::vector<WString>& arguments, const ScratchDirectory& scratch) {
    WCHAR module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const WString tool =
        std::filesystem::path(module).parent_path().wstring() + TEXT("\\dumpconfig.exe");
    WString line = QuoteArgument(tool);
    for (const WString& argument : arguments) line += TEXT(" ") + QuoteArgument(argument);
    const WString out_path = scratch.Path(TEXT("out")), err_path = scratch.Path(TEXT("err"));
    ToolRun run;
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const auto open = [&](const WString& path) {
            return Handle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                      CREATE_ALWAYS, 0, nullptr));
        };
        const Handle out = open(out_path), err = open(err_path);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = out.Get();
        startup.hStdError = err.Get();
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(tool.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                            &startup, &process)) {
            ADD_FAILURE() << "cannot start the tool: " << GetLastError();
            return run;
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        run.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    run.out = ReadBytes(out_path).value_or("");
    run.err = ReadBytes(err_path).value_or("");
    return run;
}

}  // namespace test

#endif
