// The emulation's call counts and fault controls themselves: counts from many
// threads, those of ended threads, a Reset between, and faults armed on one
// call only. POSIX only: the controls exist in the emulation alone.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win32.h"
#include "testing.h"

namespace {

class FaultsControlsTest : public ::testing::Test {
protected:
    void SetUp() override { emu::Reset(); }
    void TearDown() override { emu::Reset(); }
};

// Starts `threads` threads that each make `calls` calls, and waits for them.
void CallFromThreads(unsigned threads, unsigned calls) {
    std::vector<std::thread> running;
    for (unsigned t = 0; t < threads; ++t)
        running.emplace_back([calls] {
            for (unsigned i = 0; i < calls; ++i) (void)GetCurrentProcessId();
        });
    for (std::thread& thread : running) thread.join();
}

TEST_F(FaultsControlsTest, CountsOfEveryThreadAddUpAndOutliveTheirThreads) {
    CallFromThreads(8, 1000);
    EXPECT_EQ(8000u, emu::CallCount("GetCurrentProcessId"));
    // The next threads count on where the ended ones did.
    CallFromThreads(8, 500);
    EXPECT_EQ(12000u, emu::CallCount("GetCurrentProcessId"));
    EXPECT_EQ(0u, emu::CallCount("GetCurrentThreadId")) << "each call has its own count";
}

TEST_F(FaultsControlsTest, ResetStartsTheCountsAgainOnEveryThread) {
    CallFromThreads(4, 100);
    for (int i = 0; i < 5; ++i) (void)GetCurrentProcessId();
    emu::Reset();
    EXPECT_EQ(0u, emu::CallCount("GetCurrentProcessId"));
    for (int i = 0; i < 3; ++i) (void)GetCurrentProcessId();
    CallFromThreads(2, 10);
    EXPECT_EQ(23u, emu::CallCount("GetCurrentProcessId"));
}

TEST_F(FaultsControlsTest, FaultHoldsOnItsCallAndNameOnlyUntilCleared) {
    emu::SetEnvironment({{u"PATH", u"/bin"}, {u"HOME", u"/root"}});
    emu::FailCall("GetEnvironmentVariableW", ERROR_ACCESS_DENIED, 0, u"path");
    WCHAR value[8];
    SetLastError(0);
    EXPECT_EQ(0u, GetEnvironmentVariableW(u"PATH", value, 8));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_EQ(5u, GetEnvironmentVariableW(u"HOME", value, 8)) << "another name";
    EXPECT_TRUE(SetEnvironmentVariableW(u"PATH", u"/usr")) << "another call";
    emu::ClearFaults();
    EXPECT_EQ(4u, GetEnvironmentVariableW(u"PATH", value, 8));
    EXPECT_EQ(3u, emu::CallCount("GetEnvironmentVariableW")) << "the failed use counted too";
}

TEST_F(FaultsControlsTest, NameOfNoEmulatedCallStopsTheTest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(emu::FailCall("HeapAllocate", ERROR_NOT_ENOUGH_MEMORY),
                 "no emulated call is named \"HeapAllocate\"");
    EXPECT_DEATH((void)emu::CallCount("GetLocalTimes"), "no emulated call is named");
}

}  // namespace
