// The emulation's controls for the clock, identifiers, environment and heap,
// and the faults injected into those calls. POSIX only: the controls exist in
// the emulation alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "testing.h"

namespace {

// Tests set the emulation's controls through emu and check what the ordinary Win32 calls then
// return. The clock, identifiers, injected faults, call counts and emulated environment are state
// shared by the whole process, so the fixture resets them before and after each test. Some tests
// also call Reset midway, to show that it releases a control or to start the counts again. Two
// helpers turn call results into values that gtest can compare and print.
class KernelControlsTest : public ::testing::Test {
protected:
    void SetUp() override { emu::Reset(); }
    void TearDown() override { emu::Reset(); }
};

// SYSTEMTIME has no comparison of its own; a vector of its eight fields, in declaration order,
// compares whole and prints on failure.
std::vector<WORD> Fields(const SYSTEMTIME& t) {
    return {t.wYear, t.wMonth,  t.wDayOfWeek, t.wDay,
            t.wHour, t.wMinute, t.wSecond,    t.wMilliseconds};
}

TEST_F(KernelControlsTest, FixedClockHoldsUntilReleased) {
    // The day of the week comes before the day: 5 is Friday and 31 the day of the month.
    const SYSTEMTIME fixed{1999, 12, 5, 31, 23, 59, 58, 997};
    emu::SetLocalTime(fixed);
    SYSTEMTIME local{};
    SYSTEMTIME system{};
    GetLocalTime(&local);
    GetSystemTime(&system);
    EXPECT_EQ(Fields(fixed), Fields(local));
    EXPECT_EQ(Fields(fixed), Fields(system));

    emu::UseRealClock();
    GetLocalTime(&local);
    EXPECT_NE(1999, local.wYear);
    // Fixed a second time, so that Reset and not UseRealClock is what releases the clock here.
    emu::SetLocalTime(fixed);
    emu::Reset();
    GetLocalTime(&local);
    EXPECT_NE(1999, local.wYear);
    // GetLocalTime ran three times in this test, but only the call after Reset is counted.
    EXPECT_EQ(1u, emu::CallCount("GetLocalTime")) << "counted since the Reset";
}

TEST_F(KernelControlsTest, FixedIdentifiersHoldOnEveryThread) {
    emu::SetProcessId(0x9C4);
    emu::SetThreadId(0x3F0);
    emu::SetSessionId(5);
    DWORD process = 0;
    DWORD thread = 0;
    // Set on the main thread and read on another, so the fixed identifiers must hold for the
    // process and not just for the thread that set them.
    std::thread([&] {
        process = GetCurrentProcessId();
        thread = GetCurrentThreadId();
    }).join();
    EXPECT_EQ(0x9C4u, process);
    EXPECT_EQ(0x3F0u, thread);
    EXPECT_EQ(0x3F0u, GetCurrentThreadId());

    DWORD session = 0;
    EXPECT_TRUE(ProcessIdToSessionId(0x9C4, &session));
    EXPECT_EQ(5u, session);
    EXPECT_FALSE(ProcessIdToSessionId(static_cast<DWORD>(getpid()), &session))
        << "the real identifier is another process now";
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

    // Zero releases a fixed identifier instead of becoming its value.
    emu::SetProcessId(0);
    emu::SetThreadId(0);
    EXPECT_EQ(static_cast<DWORD>(getpid()), GetCurrentProcessId());
    EXPECT_EQ(static_cast<DWORD>(gettid()), GetCurrentThreadId());
    // The session is still fixed at 5 here; Reset brings back 1.
    emu::Reset();
    EXPECT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    EXPECT_EQ(1u, session);
}

TEST_F(KernelControlsTest, ForkedChildHasItsOwnIdentifiers) {
    const DWORD parent = GetCurrentProcessId();
    // The result is dropped on purpose: the call comes before the fork, so an identifier
    // remembered from it would show up in the child as the parent's.
    GetCurrentThreadId();
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        const bool own = GetCurrentProcessId() == static_cast<DWORD>(getpid()) &&
                         GetCurrentProcessId() != parent &&
                         GetCurrentThreadId() == static_cast<DWORD>(gettid());
        // The child reports through its exit status, as a gtest failure recorded in its copy of
        // the process would not reach the parent. _exit also skips the exit handlers and buffered
        // output copied from the parent.
        _exit(own ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(parent, GetCurrentProcessId());
}

TEST_F(KernelControlsTest, HeapBytesFollowTheBlocksAndTheirPeak) {
    const HANDLE heap = GetProcessHeap();
    // Blocks may already be in use, so every figure below is relative to this one.
    const size_t before = emu::HeapBytes();
    emu::ResetHeapPeak();
    EXPECT_EQ(before, emu::HeapPeakBytes());
    void* a = HeapAlloc(heap, 0, 100);
    void* b = HeapAlloc(heap, 0, 50);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // Both blocks were held at once, which makes the peak 100 + 50 = 150; freeing the first leaves
    // 50 in use and the peak as it was.
    EXPECT_TRUE(HeapFree(heap, 0, a));
    EXPECT_EQ(before + 50, emu::HeapBytes());
    EXPECT_EQ(before + 150, emu::HeapPeakBytes());
    b = HeapReAlloc(heap, 0, b, 70);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(before + 70, emu::HeapBytes());
    // Resetting lowers the peak from 150 to the 70 bytes in use, not to zero. The free below must
    // then leave it at 70.
    emu::ResetHeapPeak();
    EXPECT_EQ(before + 70, emu::HeapPeakBytes());
    EXPECT_TRUE(HeapFree(heap, 0, b));
    EXPECT_EQ(before, emu::HeapBytes());
    EXPECT_EQ(before + 70, emu::HeapPeakBytes());
}

TEST_F(KernelControlsTest, FailedSessionQueryKeepsItsCodeAndTheOutput) {
    emu::FailCall("ProcessIdToSessionId", ERROR_ACCESS_DENIED);
    // A marker value: a failed call has to leave the output as it found it.
    DWORD session = 77;
    EXPECT_FALSE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_EQ(77u, session);
}

TEST_F(KernelControlsTest, OnlyTheKthAllocationFailsAndLeavesTheLastError) {
    const HANDLE heap = GetProcessHeap();
    for (unsigned k = 1; k <= 3; ++k) {
        SCOPED_TRACE(::testing::Message() << "failing allocation " << k);
        // Clears the previous round's fault and restarts the call count, so that k counts from
        // this round's first allocation.
        emu::Reset();
        const size_t blocks_before = emu::HeapBlockCount();
        emu::FailCall("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY, k);
        std::vector<void*> blocks;
        for (int i = 0; i < 4; ++i) {
            // Cleared before each call, so the failing one must also leave it at zero, even though
            // the fault was given an error code.
            SetLastError(ERROR_SUCCESS);
            blocks.push_back(HeapAlloc(heap, 0, 16));
            EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
        }
        // With k = 2 only the block at index 1 is null; the allocations before and after it
        // succeed.
        for (unsigned i = 0; i < blocks.size(); ++i)
            EXPECT_EQ(i + 1 == k, blocks[i] == nullptr) << "allocation " << i + 1;
        // The failed call is counted too: four calls, three blocks.
        EXPECT_EQ(4u, emu::CallCount("HeapAlloc"));
        EXPECT_EQ(blocks_before + 3, emu::HeapBlockCount());
        // One of the four pointers is null, and HeapFree is given it as well; the block count must
        // still return to its start.
        for (void* block : blocks) HeapFree(heap, 0, block);
        EXPECT_EQ(blocks_before, emu::HeapBlockCount());
    }
}

TEST_F(KernelControlsTest, FreeingWhatTheHeapDidNotGiveFailsWith87) {
    const HANDLE heap = GetProcessHeap();
    void* block = HeapAlloc(heap, 0, 8);
    ASSERT_TRUE(HeapFree(heap, 0, block));
    int local = 0;
    // One pointer was valid until its block was freed, the other never came from the heap; both
    // get the same error.
    for (void* foreign : {block, static_cast<void*>(&local)}) {
        EXPECT_FALSE(HeapFree(heap, 0, foreign));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    }
}

// A length of zero alone does not mean a missing variable, so the last error decides. Values must
// fit in 63 units and a NUL: for a longer one the call returns the size it needs, not a length.
std::optional<std::u16string> Variable(LPCWSTR name) {
    WCHAR buffer[64];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 64);
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::u16string(buffer, length);
}

TEST_F(KernelControlsTest, SetEnvironmentHidesTheRealOneWithoutTouchingIt) {
    ASSERT_EQ(0, setenv("DARURE_KERNEL_REAL", "Ёж", 1));
    EXPECT_EQ(u"Ёж", Variable(u"darure_kernel_real")) << "the real environment, UTF-16";

    // Replaces the environment as a whole: a real variable not listed here is no longer found.
    emu::SetEnvironment({{u"Temp", u"C:\\Temp"}});
    EXPECT_EQ(u"C:\\Temp", Variable(u"TEMP"));
    EXPECT_EQ(std::nullopt, Variable(u"DARURE_KERNEL_REAL"));
    EXPECT_TRUE(SetEnvironmentVariableW(u"DARURE_KERNEL_REAL", u"x"));
    EXPECT_EQ(u"x", Variable(u"DARURE_KERNEL_REAL"));
    EXPECT_STREQ("Ёж", std::getenv("DARURE_KERNEL_REAL"));

    // Drops the emulated value "x" along with the rest of the block, so the real value shows
    // again.
    emu::UseRealEnvironment();
    EXPECT_EQ(u"Ёж", Variable(u"DARURE_KERNEL_REAL"));
    // setenv changed the environment of the test process itself, so the test removes the variable
    // for those that run after it.
    EXPECT_EQ(0, unsetenv("DARURE_KERNEL_REAL"));
}

TEST_F(KernelControlsTest, SetEnvironmentVariableWritesOnlyTheEmulatedBlock) {
    EXPECT_TRUE(SetEnvironmentVariableW(u"DARURE_KERNEL_NEW", u"1"));
    EXPECT_EQ(u"1", Variable(u"DARURE_KERNEL_NEW"));
    EXPECT_EQ(nullptr, std::getenv("DARURE_KERNEL_NEW"));
    // The variable lived in the emulated block alone, and Reset discards it.
    emu::Reset();
    EXPECT_EQ(std::nullopt, Variable(u"DARURE_KERNEL_NEW"));
}

TEST_F(KernelControlsTest, LookupFailsByName) {
    emu::SetEnvironment({{u"Temp", u"A"}, {u"Tmp", u"B"}});
    // The fault is tied to one name, matched without regard to case: "temp" stops the lookup of
    // Temp, while Tmp is still found.
    emu::FailCall("GetEnvironmentVariableW", ERROR_ENVVAR_NOT_FOUND, 0, u"temp");
    EXPECT_EQ(std::nullopt, Variable(u"Temp"));
    EXPECT_EQ(u"B", Variable(u"Tmp"));
    EXPECT_EQ(2u, emu::CallCount("GetEnvironmentVariableW"));
}

}  // namespace
