// Header fields of trace lines with a fixed clock and fixed identifiers, and
// the cost of a filtered call. POSIX only: the clock, the identifiers and the
// call counts are controls of the emulation.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/trace/trace.h"
#include "tests/support/registry_support.h"

namespace {

using namespace HvBase;

class TraceHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        emu::Reset();
        emu::SetLocalTime(time_);
        emu::SetProcessId(process_);
        emu::SetThreadId(thread_);
        emu::SetSessionId(session_);
    }
    void TearDown() override { emu::Reset(); }

    std::string Line(DWORD params, DWORD common = 0, DWORD level = LevelError) {
        emu::Reset();
        SetUp();
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"),
                         test::Dword(0xFFFFFFFF));
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"),
                         test::Dword(params | ParamDebuggerSink));
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("CommonFileFlag"),
                         test::Dword(common));
        CHvTrace trace(TEXT("DaRureDuzezaRur"));
        emu::ClearDebugOutput();
        trace.TraceW(level, TEXT("m"));
        return emu::DebugOutput();
    }

    // What the clock and the identifiers read; a test may change them before Line.
    // Year, month, day of the week, day, hour, minute, second, milliseconds.
    SYSTEMTIME time_ = {2026, 3, 0, 7, 9, 5, 4, 42};
    DWORD process_ = 0x9C4;
    DWORD thread_ = 0x3F0;
    DWORD session_ = 1;
};

TEST_F(TraceHeaderTest, EachFieldWithItsSeparator) {
    struct Case {
        DWORD params;
        DWORD common;
        std::string expected;
    };
    const Case cases[] = {
        {0, 0, "E> m\r\n"},
        {ParamDate, 0, "07.03.2026 E> m\r\n"},
        {ParamTime, 0, "09:05:04E> m\r\n"},
        {ParamTime | ParamMilliseconds, 0, "09:05:04.042E> m\r\n"},
        {ParamMilliseconds, 0, "E> m\r\n"},  // milliseconds only with the time
        {ParamModuleName, 0, "[DaRureDuzezaRur] E> m\r\n"},
        {0, 1, "[DaRureDuzezaRur] E> m\r\n"},  // a common file always names the module
        {ParamSession, 0, "[00000001] E> m\r\n"},
        {ParamProcessThread, 0, "[9C4:3F0] E> m\r\n"},
        {0xFC00, 0, "07.03.2026 09:05:04.042[DaRureDuzezaRur] [00000001] [9C4:3F0] E> m\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, Line(c.params, c.common)) << c.params;
}

// The clock past noon shows on the 24-hour clock, every field from its own
// member; hexadecimal letters are upper case.
TEST_F(TraceHeaderTest, AfternoonClockAndIdentifiersWithLetters) {
    time_ = {2031, 11, 0, 28, 21, 47, 36, 905};
    process_ = 0xABC;
    thread_ = 0xDEF01;
    session_ = 0x2FACE;
    EXPECT_EQ("28.11.2031 21:47:36.905[DaRureDuzezaRur] [0002FACE] [ABC:DEF01] E> m\r\n",
              Line(0xFC00));
}

TEST_F(TraceHeaderTest, FailedSessionQueryShowsAllBitsSet) {
    emu::FailCall("ProcessIdToSessionId", 5);
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), test::Dword(8));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"),
                     test::Dword(ParamSession | ParamDebuggerSink));
    CHvTrace trace(TEXT("DaRureDuzezaRur"));
    SetLastError(7);
    trace.TraceW(LevelError, TEXT("m"));
    EXPECT_EQ("[FFFFFFFF] E> m\r\n", emu::DebugOutput());
    EXPECT_EQ(7u, GetLastError());
}

TEST_F(TraceHeaderTest, OneClockReadingPerLine) {
    const std::string line = Line(ParamDate | ParamTime | ParamMilliseconds);
    EXPECT_EQ("07.03.2026 09:05:04.042E> m\r\n", line);
    EXPECT_EQ(1u, emu::CallCount("GetLocalTime"));
}

TEST_F(TraceHeaderTest, FilteredCallsCostNoAllocationAndNoClockReading) {
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), test::Dword(0x4));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"),
                     test::Dword(0xFFFF & ~ParamFileSink & ~ParamConsoleSink));
    CHvTrace enabled(TEXT("DaRureDuzezaRur"));
    test::ResetTestRegistry();
    CHvTrace disabled(TEXT("DaRureDuzezaRur"));
    const unsigned allocations = emu::CallCount("HeapAlloc");
    const unsigned clock = emu::CallCount("GetLocalTime");
    for (CHvTrace* trace : {&enabled, &disabled}) {
        trace->TraceW(LevelError, TEXT("%s"), TEXT("filtered"));
        trace->TraceA(0x2, "%s", "filtered");
        trace->TraceW(LevelError, nullptr);
        const BYTE data[4] = {};
        trace->TraceDump(LevelError, TEXT("d"), data, 4, 0);
    }
    EXPECT_EQ(allocations, emu::CallCount("HeapAlloc"));
    EXPECT_EQ(clock, emu::CallCount("GetLocalTime"));
    EXPECT_EQ("", emu::DebugOutput());
}

TEST_F(TraceHeaderTest, FailedAllocationDropsTheLineAndKeepsTheLastError) {
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), test::Dword(8));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"),
                     test::Dword(ParamDebuggerSink));
    CHvTrace trace(TEXT("DaRureDuzezaRur"));
    for (unsigned k = 1; k <= 2; ++k) {  // the message buffer, then the line buffer
        emu::ClearFaults();
        emu::ClearDebugOutput();
        emu::FailCall("HeapAlloc", 8, k);  // the kth allocation from here on
        SetLastError(5);
        EXPECT_NO_THROW(trace.TraceW(LevelError, TEXT("lost")));
        EXPECT_EQ(5u, GetLastError());
        EXPECT_EQ("", emu::DebugOutput()) << k;
    }
    EXPECT_EQ(0u, emu::HeapBlockCount()) << "no buffer leaks";
}

}  // namespace
