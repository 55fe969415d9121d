// Trace calls that become lines on the debugger output: the filter, the
// severity prefixes, the message formatted with the trace locale and converted
// to code page 1251, and the caller's last-error value kept. No header bits
// are set, so the lines are the same on both builds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/trace/trace.h"
#include "tests/support/debug_capture.h"
#include "tests/support/registry_support.h"

namespace {

using test::Dword;
using test::kTraceKey;

class TraceLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetTestRegistry();
        test::ClearDebugOutput();
    }
    void TearDown() override { test::ResetTestRegistry(); }

    // A trace instance of its own, configured for the debugger output.
    std::unique_ptr<HvBase::CHvTrace> Trace(DWORD enable,
                                            DWORD params = HvBase::ParamDebuggerSink) {
        test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("EnableMask"), Dword(enable));
        test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ParamsMask"), Dword(params));
        auto trace = std::make_unique<HvBase::CHvTrace>(TEXT("DaRureDuzezaRur"));
        test::ClearDebugOutput();
        return trace;
    }
};

TEST_F(TraceLineTest, FilterAndSeverityPrefixes) {
    struct Case {
        DWORD enable, level;
        std::string expected;
    };
    const Case cases[] = {
        {0x8, 0x8, "E> text 7\r\n"},
        {0x4, 0x4, "W> text 7\r\n"},
        {0x8, 0x4, ""},
        {0x8, 0x2, ""},
        {0xFFFFFFFF, 0x8, "E> text 7\r\n"},
        {0x8, 0xC, "text 7\r\n"},          // two bits pass the filter but get no prefix
        {0xFFFFFFFF, 0x18, "text 7\r\n"},  // the break bit among others: no prefix, no note
        {0x10, 0x30, "text 7\r\n"},
        {0x20, 0x20, "text 7\r\n"},
        {0x0, 0x8, ""},
    };
    for (const Case& c : cases) {
        auto trace = Trace(c.enable);
        trace->TraceW(c.level, TEXT("%s %d"), TEXT("text"), 7);
        EXPECT_EQ(c.expected, test::DebugOutput()) << c.enable << " " << c.level;
    }
}

TEST_F(TraceLineTest, NoSinkBitMeansNoLine) {
    auto trace = Trace(0xFFFFFFFF, 0x0000FF00);
    trace->TraceW(HvBase::LevelError, TEXT("hidden"));
    EXPECT_EQ("", test::DebugOutput());
    EXPECT_FALSE(trace->IsEnabled());
    // The whole low byte counts: a bit there that is no sink enables the
    // trace, which then writes nowhere.
    for (DWORD params : {0x02u, 0x80u}) {
        auto enabled = Trace(0xFFFFFFFF, params);
        EXPECT_TRUE(enabled->IsEnabled()) << params;
        enabled->TraceW(HvBase::LevelError, TEXT("nowhere"));
        EXPECT_EQ("", test::DebugOutput()) << params;
    }
}

TEST_F(TraceLineTest, NullAndEmptyFormatsWriteNothingButAnEmptyMessageIsALine) {
    auto trace = Trace(0x8);
    trace->TraceW(8, nullptr);
    trace->TraceW(8, TEXT(""));
    trace->TraceA(8, nullptr);
    trace->TraceA(8, "");
    EXPECT_EQ("", test::DebugOutput());
    trace->TraceW(8, TEXT("%s"), TEXT(""));
    trace->TraceA(8, "%s", "");
    EXPECT_EQ("E> \r\nE> \r\n", test::DebugOutput());
}

TEST_F(TraceLineTest, MessagesAreFormattedWithTheRussianLocaleInCodePage1251) {
    auto trace = Trace(0x8);
    trace->TraceA(8, "%.2f|%s|%S", 1.5, "narrow", TEXT("\x0416\x0451"));  // Жё
    trace->TraceW(8, TEXT("%.1f|%s|%hs"), 2.5, TEXT("\x041F\x0440\x0438\x0432\x0435\x0442"),
                  "narrow");  // Привет
    trace->TraceW(8, TEXT("a\x4E2D"
                          "b\x20AC"));  // a CJK character cp1251 lacks, and the euro
    EXPECT_EQ(
        "E> 1,50|narrow|\xC6\xB8\r\n"
        "E> 2,5|\xCF\xF0\xE8\xE2\xE5\xF2|narrow\r\n"
        "E> a?b\x88\r\n",
        test::DebugOutput());
}

TEST_F(TraceLineTest, LongMessagesAreWrittenWhole) {
    auto trace = Trace(0x8);
    for (size_t length : {255u, 256u, 257u, 511u, 512u, 513u, 5000u}) {
        test::ClearDebugOutput();
        const std::string narrow(length, 'n');
        trace->TraceA(8, "%s", narrow.c_str());
        EXPECT_EQ("E> " + narrow + "\r\n", test::DebugOutput()) << length;

        test::ClearDebugOutput();
        const HvBase::WString wide(length, TEXT('w'));
        trace->TraceW(8, TEXT("%s"), wide.c_str());
        EXPECT_EQ("E> " + std::string(length, 'w') + "\r\n", test::DebugOutput()) << length;
    }
}

TEST_F(TraceLineTest, BreakLevelAddsTheNote) {
    const std::string note =
        "W> A break is requested after last output, but ommitted in release.\n";
    auto trace = Trace(0x10);
    trace->TraceW(HvBase::LevelBreak, TEXT("stop"));
    EXPECT_EQ("stop\r\nstop\r\n" + note, test::DebugOutput()) << "debugger sink, then the note";
}

TEST_F(TraceLineTest, TraceCallsKeepTheLastError) {
    auto trace = Trace(0xFFFFFFFF);
    for (DWORD level : {0x2u, 0x8u, 0x10u}) {
        SetLastError(5);
        trace->TraceW(level, TEXT("%s"), TEXT("x"));
        EXPECT_EQ(5u, GetLastError());
        SetLastError(6);
        trace->TraceA(level, "%s", "x");
        EXPECT_EQ(6u, GetLastError());
    }
    SetLastError(5);
    trace->Reload();
    EXPECT_EQ(5u, GetLastError());
}

}  // namespace
