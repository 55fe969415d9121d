// The console sink: a console allocated when the process has none, titled
// with the module name and freed again; an existing console used but left to
// the process. POSIX only: it observes the console through the emulation's
// controls (under Wine a console would need a terminal window).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/trace/trace.h"
#include "tests/support/debug_capture.h"
#include "tests/support/file_support.h"
#include "tests/support/registry_support.h"

namespace {

using HvBase::ParamConsoleSink;

void Configure(DWORD params) {
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), test::Dword(8));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"), test::Dword(params));
}

// The console sink writes to the standard output handle, never to the error
// handle, which reaches the same screen.
void ExpectWrittenToTheOutputHandle(const std::string& line) {
    EXPECT_EQ(line, emu::ConsoleOutputThrough(STD_OUTPUT_HANDLE));
    EXPECT_EQ("", emu::ConsoleOutputThrough(STD_ERROR_HANDLE));
}

class TraceConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { emu::Reset(); }
    void TearDown() override { emu::Reset(); }
};

TEST_F(TraceConsoleTest, AllocatedConsoleIsTitledWrittenAndFreed) {
    emu::SetHasConsole(false);
    Configure(ParamConsoleSink);
    {
        HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
        EXPECT_TRUE(emu::HasConsole());
        EXPECT_EQ(u"DaRureDuzezaRur", emu::ConsoleTitle());
        trace.TraceW(8, TEXT("to the console"));
        EXPECT_EQ("E> to the console\r\n", emu::ConsoleOutput()) << "written without its NUL";
        ExpectWrittenToTheOutputHandle("E> to the console\r\n");

        Configure(HvBase::ParamDebuggerSink);
        ASSERT_TRUE(trace.Reload());
        EXPECT_FALSE(emu::HasConsole()) << "the console bit is clear: freed";
        Configure(ParamConsoleSink);
        ASSERT_TRUE(trace.Reload());
        EXPECT_TRUE(emu::HasConsole());
    }
    EXPECT_FALSE(emu::HasConsole()) << "destruction frees the console it allocated";
}

// A console freed at a reload is no longer this trace's: when the process
// has a console of its own later, destruction leaves it.
TEST_F(TraceConsoleTest, ConsoleFreedAtAReloadIsNotFreedAgain) {
    emu::SetHasConsole(false);
    Configure(ParamConsoleSink);
    {
        HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
        Configure(HvBase::ParamDebuggerSink);
        ASSERT_TRUE(trace.Reload());
        ASSERT_FALSE(emu::HasConsole());
        emu::SetHasConsole(true);
    }
    EXPECT_TRUE(emu::HasConsole());
    EXPECT_EQ(1u, emu::CallCount("FreeConsole"));
}

// A reload that cannot read the configuration keeps the console: it stays
// open and written to, and is freed at destruction.
TEST_F(TraceConsoleTest, FailedReloadKeepsTheConsole) {
    emu::SetHasConsole(false);
    Configure(ParamConsoleSink);
    {
        HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
        emu::FailCall("RegOpenKeyExW", ERROR_ACCESS_DENIED);
        EXPECT_FALSE(trace.Reload());
        emu::ClearFaults();
        EXPECT_TRUE(emu::HasConsole());
        EXPECT_EQ(0u, emu::CallCount("FreeConsole"));
        trace.TraceA(8, "still");
        EXPECT_EQ("E> still\r\n", emu::ConsoleOutput());
    }
    EXPECT_FALSE(emu::HasConsole());
}

TEST_F(TraceConsoleTest, ExistingConsoleIsUsedAndLeftToTheProcess) {
    emu::SetHasConsole(true);
    Configure(ParamConsoleSink);
    {
        HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
        EXPECT_EQ(u"DaRureDuzezaRur", emu::ConsoleTitle());
        trace.TraceA(8, "x");
        Configure(HvBase::ParamDebuggerSink);
        ASSERT_TRUE(trace.Reload());
        EXPECT_TRUE(emu::HasConsole());
    }
    EXPECT_TRUE(emu::HasConsole());
    EXPECT_EQ(0u, emu::CallCount("FreeConsole"));
    EXPECT_EQ("E> x\r\n", emu::ConsoleOutput());
    ExpectWrittenToTheOutputHandle("E> x\r\n");
}

TEST_F(TraceConsoleTest, NoConsoleWithoutItsBit) {
    emu::SetHasConsole(false);
    Configure(HvBase::ParamDebuggerSink);
    HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
    trace.TraceA(8, "x");
    EXPECT_FALSE(emu::HasConsole());
    EXPECT_EQ(0u, emu::CallCount("AllocConsole"));
}

// Every combination of the three sinks at an ordinary level and at the break
// level: each sink gets the line by its own bit, and a break line also goes to
// the debugger, followed by the note, whatever the bits say.
TEST_F(TraceConsoleTest, EachSinkGetsTheLineByItsBit) {
    const std::string note =
        "W> A break is requested after last output, but ommitted in release.\n";
    for (DWORD sinks : {0x1u, 0x8u, 0x10u, 0x9u, 0x11u, 0x18u, 0x19u}) {
        for (DWORD level : {DWORD{8}, DWORD{HvBase::LevelBreak}}) {
            SCOPED_TRACE(testing::Message() << "sinks " << sinks << ", level " << level);
            test::ScratchDirectory scratch;  // a fresh emulated system
            emu::SetHasConsole(true);
            test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"),
                             test::Dword(0xFFFFFFFF));
            test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"),
                             test::Dword(sinks));
            test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("TracePath"),
                             test::Text(REG_SZ, scratch.Path(TEXT(""))));
            HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
            test::ClearDebugOutput();
            trace.TraceA(level, "m");

            const std::string line = level == 8 ? "E> m\r\n" : "m\r\n";
            std::string debugger = (sinks & HvBase::ParamDebuggerSink) != 0 ? line : "";
            if (level == HvBase::LevelBreak) debugger += line + note;
            EXPECT_EQ(debugger, test::DebugOutput());
            EXPECT_EQ((sinks & ParamConsoleSink) != 0 ? line : "", emu::ConsoleOutput());
            ExpectWrittenToTheOutputHandle((sinks & ParamConsoleSink) != 0 ? line : "");
            const auto file = test::ReadBytes(scratch.Path(TEXT("DaRureDuzezaRur.log")));
            if ((sinks & HvBase::ParamFileSink) != 0) {
                EXPECT_EQ(line, file.value_or("(no file)"));
            } else {
                EXPECT_FALSE(file.has_value());
            }
        }
    }
}

}  // namespace
