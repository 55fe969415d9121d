// Two processes, each with several threads, append trace lines to one common
// log file at once: every line lands whole and none is lost. Windows only: it
// starts copies of itself as the writers, on the real platform's files.
//
// Wine appends to a file opened with FILE_APPEND_DATA by taking its size and
// then writing there, so two appenders can write at the same place: the later
// line overwrites the earlier one, and the tail of a longer one stays behind
// as a torn piece. Windows appends atomically. Under Wine the test checks what
// overwriting leaves true and reports the loss.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/trace/trace.h"
#include "tests/support/file_support.h"
#include "tests/support/registry_support.h"

namespace {

using HvBase::WString;

constexpr int kProcesses = 2;
constexpr int kThreads = 4;
constexpr int kLines = 200;
const wchar_t kWriterVariable[] = L"DARURE_COMMON_LOG_WRITER";

bool UnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::string LineMessage(int process, int thread, int line) {
    return "process " + std::to_string(process) + " thread " + std::to_string(thread) + " line " +
           std::to_string(line) + " " + std::string(static_cast<size_t>(line % 50), 'x');
}

// Run only in the writer processes, which the test below starts.
TEST(CommonLogProcessesTest, DISABLED_Writer) {
    wchar_t id[16] = {};
    ASSERT_NE(0u, GetEnvironmentVariableW(kWriterVariable, id, 16));
    const int process = std::stoi(id);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([process, t] {
            for (int i = 0; i < kLines; ++i)
                HvBase::GetModuleTrace()->TraceA(HvBase::LevelError, "%s",
                                                 LineMessage(process, t, i).c_str());
        });
    }
    for (std::thread& thread : threads) thread.join();
}

// Starts this program as writer `id`, its output discarded.
PROCESS_INFORMATION StartWriter(int id) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_also_run_disabled_tests "
                           L"--gtest_filter=CommonLogProcessesTest.DISABLED_Writer";
    SetEnvironmentVariableW(kWriterVariable, std::to_wstring(id).c_str());
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = null;
    PROCESS_INFORMATION process = {};
    EXPECT_TRUE(CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &process))
        << GetLastError();
    CloseHandle(null);
    SetEnvironmentVariableW(kWriterVariable, nullptr);
    return process;
}

TEST(CommonLogProcessesTest, TwoProcessesAppendWholeLines) {
    test::ResetTestRegistry();
    test::ScratchDirectory scratch;
    const WString log = scratch.Path(L"common.log");
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, L"EnableMask", test::Dword(0x8));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, L"ParamsMask",
                     test::Dword(HvBase::ParamFileSink | HvBase::ParamProcessThread));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, L"CommonFileFlag", test::Dword(1));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceModuleKey, L"CommonFileName",
                     test::Text(REG_SZ, log));

    std::vector<PROCESS_INFORMATION> writers;
    for (int id = 1; id <= kProcesses; ++id) writers.push_back(StartWriter(id));
    for (const PROCESS_INFORMATION& writer : writers) {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(writer.hProcess, 120000));
        DWORD code = 1;
        GetExitCodeProcess(writer.hProcess, &code);
        EXPECT_EQ(0u, code) << "a writer failed";
        CloseHandle(writer.hProcess);
        CloseHandle(writer.hThread);
    }

    const std::string content = test::ReadBytes(log).value_or("");
    const std::regex line(
        R"(\[DaRureDuzezaRur\] \[[0-9A-F]+:[0-9A-F]+\] E> process (\d) thread (\d) line (\d+) x*)");
    std::set<std::tuple<int, int, int>> seen;
    size_t lines = 0, torn = 0, doubled = 0, written_bytes = 0;
    for (size_t start = 0; start < content.size(); ++lines) {
        size_t end = content.find("\r\n", start);
        if (end == std::string::npos) end = content.size();
        const std::string text = content.substr(start, end - start);
        start = end + 2;
        std::smatch m;
        if (!std::regex_match(text, m, line)) {
            if (++torn <= 5 && !UnderWine()) ADD_FAILURE() << "torn line: " << text;
            continue;
        }
        const int p = std::stoi(m[1]), t = std::stoi(m[2]), i = std::stoi(m[3]);
        if (text.substr(text.find("process")) != LineMessage(p, t, i)) {
            if (++torn <= 5 && !UnderWine()) ADD_FAILURE() << "torn line: " << text;
        } else if (!seen.emplace(p, t, i).second) {
            ++doubled;
        }
    }
    for (int p = 1; p <= kProcesses; ++p)
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kLines; ++i) written_bytes += LineMessage(p, t, i).size();
    const size_t total = size_t{kProcesses * kThreads * kLines};
    EXPECT_EQ(0u, doubled) << "a line written once appears twice";
    if (UnderWine()) {
        // Overwriting loses lines and leaves pieces; it never adds to the file.
        const size_t longest_header =
            std::string("[DaRureDuzezaRur] [FFFFFFFF:FFFFFFFF] E> ").size();
        EXPECT_LE(content.size(), written_bytes + total * (longest_header + 2));
        EXPECT_LE(seen.size(), total);
        std::printf("Wine: %zu of %zu lines whole, %zu torn pieces\n", seen.size(), total, torn);
    } else {
        EXPECT_EQ(0u, torn);
        EXPECT_EQ(total, seen.size()) << "lines lost";
        EXPECT_EQ(total, lines);
    }
    test::ResetTestRegistry();
}

}  // namespace
