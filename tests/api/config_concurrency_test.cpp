// Both exports called from many threads at once, on one shared key each: no
// lock is taken, every call succeeds on its own thread's last-error value, and
// every final value is one that some call wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "api/DaRureDuzezaRur.h"
#include "tests/support/registry_support.h"

namespace {

TEST(ConfigConcurrencyTest, ParallelCallsAllSucceedAndLeaveAWrittenValue) {
    test::ResetTestRegistry();
    constexpr size_t kThreads = 8;
    constexpr int kCalls = 200;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kCalls; ++i) {
                DeDaduz::Memory::Config memory{};
                memory.DumpFile = TEXT("C:\\MEMORY.DMP");
                memory.CrashDumpEnabled = static_cast<DWORD>(t);
                memory.MiniDumps.Count = static_cast<DWORD>(i % 2);  // writes and deletes race
                memory.MiniDumps.Dir = TEXT("C:\\Minidump");
                const DeDaduz::UserApps::Config apps{nullptr, 0, static_cast<DWORD>(100 + t)};
                if (DeDaduz::Memory::Config::Set(memory) != 0) ++failures[t];
                if (DeDaduz::UserApps::Config::Set(apps) != 0) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (size_t t = 0; t < kThreads; ++t) EXPECT_EQ(0, failures[t]) << "thread " << t;

    const auto crash =
        test::ReadValue(HKEY_LOCAL_MACHINE, test::kCrashControl, TEXT("CrashDumpEnabled"));
    const auto apps =
        test::ReadValue(HKEY_LOCAL_MACHINE, test::kLocalDumps, TEXT("DumpType"), KEY_WOW64_64KEY);
    ASSERT_TRUE(crash && apps);
    DWORD crash_value = 0, apps_value = 0;
    std::memcpy(&crash_value, crash->data.data(), 4);
    std::memcpy(&apps_value, apps->data.data(), 4);
    EXPECT_LT(crash_value, static_cast<DWORD>(kThreads));
    EXPECT_GE(apps_value, 100u);
    EXPECT_LT(apps_value, static_cast<DWORD>(100 + kThreads));
    test::ResetTestRegistry();
}

}  // namespace
