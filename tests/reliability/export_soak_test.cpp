// A long run of export calls in one process, as a host that applies settings
// again and again would make them: every call succeeds or is rejected as it
// should, and the process holds no more handles at the end than after the
// first call. Windows only: it loads the real DLL and counts the process's
// handles with GetProcessHandleCount.
#include <gtest/gtest.h>

#include <string>

#include "api/DaRureDuzezaRur.h"
#include "tests/support/export_names.h"
#include "tests/support/file_support.h"
#include "tests/support/registry_support.h"

namespace {

using MemorySet = DWORD (*)(const DeDaduz::Memory::Config&);
using AppsSet = DWORD (*)(const DeDaduz::UserApps::Config&);

constexpr int kCalls = 100000;

DWORD HandleCount() {
    DWORD count = 0;
    EXPECT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &count));
    return count;
}

// The same count taken by asking every handle value of a small process's
// table about itself: Wine's GetProcessHandleCount answers 0 whatever the
// process holds.
DWORD ValidHandles() {
    DWORD count = 0;
    for (ULONG_PTR value = 4; value < 4 * 16384; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

TEST(ExportSoakTest, HandleCountStaysTheSameOver100000Calls) {
    test::ResetTestRegistry();
    test::ScratchDirectory scratch;
    // Rejected records are traced to a log file: every line opens and closes it.
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), test::Dword(0x8));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"), test::Dword(0x1));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("TracePath"),
                     test::Text(REG_SZ, scratch.Path(TEXT("logs"))));

    const HMODULE module = LoadLibraryW(L"DaRureDuzezaRur.dll");
    ASSERT_NE(nullptr, module) << GetLastError();
    const auto memory_set = reinterpret_cast<MemorySet>(
        reinterpret_cast<void*>(GetProcAddress(module, test::kMemorySetMsvcName)));
    const auto apps_set = reinterpret_cast<AppsSet>(
        reinterpret_cast<void*>(GetProcAddress(module, test::kAppsSetMsvcName)));
    ASSERT_TRUE(memory_set && apps_set);

    DeDaduz::Memory::Config memory{};
    memory.DumpFile = L"%SystemRoot%\\MEMORY.DMP";
    memory.MiniDumps.Dir = L"%SystemRoot%\\Minidump";
    DeDaduz::Memory::Config rejected = memory;
    rejected.DumpFile = nullptr;

    ASSERT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), memory_set(rejected));
    const DWORD after_first = HandleCount();
    const DWORD valid_after_first = ValidHandles();
    {
        // The count sees a handle the process opens and closes.
        const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        EXPECT_EQ(valid_after_first + 1, ValidHandles());
        CloseHandle(event);
    }

    int failures = 0;
    for (int i = 1; i < kCalls; ++i) {
        DWORD result = 0;
        switch (i % 20) {
            case 0:  // rejected, and traced to the file
                result = memory_set(rejected) == ERROR_INVALID_PARAMETER ? 0 : 1;
                break;
            case 1:
            case 2: {
                memory.CrashDumpEnabled = static_cast<DWORD>(i);
                memory.MiniDumps.Count = static_cast<DWORD>(i % 3);
                result = memory_set(memory);
                break;
            }
            default:
                result = apps_set({i % 2 ? L"C:\\Dumps" : nullptr, static_cast<DWORD>(i % 4),
                                   static_cast<DWORD>(i)});
                break;
        }
        if (result != 0) ++failures;
    }
    EXPECT_EQ(0, failures);
    EXPECT_EQ(after_first, HandleCount());
    EXPECT_EQ(valid_after_first, ValidHandles());
    const auto log = test::ReadBytes(scratch.Path(TEXT("logs\\DaRureDuzezaRur.log")));
    ASSERT_TRUE(log.has_value());
    const std::string line = "E> [DeDaduz::Memory::Config::Set] Config.DumpFile: NULL or EMPTY\r\n";
    EXPECT_EQ(size_t{kCalls / 20} * line.size(), log->size()) << "one line per rejected record";
    EXPECT_EQ(0u, log->find(line));
    EXPECT_TRUE(FreeLibrary(module));
    test::ResetTestRegistry();
}

}  // namespace
