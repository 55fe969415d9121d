// The console sink: a console allocated when the process has none, titled
// with the module name and freed again; an existing console used but left to
// the process. POSIX only: it observes the console through the emulation's
// controls (under Wine a console would need a terminal window).
#include <gtest/gtest.h>

#include <memory>

#include "base/trace/trace.h"
#include "tests/support/registry_support.h"

namespace {

using HvBase::ParamConsoleSink;

void Configure(DWORD params) {
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), test::Dword(8));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"), test::Dword(params));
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

        Configure(HvBase::ParamDebuggerSink);
        ASSERT_TRUE(trace.Reload());
        EXPECT_FALSE(emu::HasConsole()) << "the console bit is clear: freed";
        Configure(ParamConsoleSink);
        ASSERT_TRUE(trace.Reload());
        EXPECT_TRUE(emu::HasConsole());
    }
    EXPECT_FALSE(emu::HasConsole()) << "destruction frees the console it allocated";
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
}

TEST_F(TraceConsoleTest, NoConsoleWithoutItsBit) {
    emu::SetHasConsole(false);
    Configure(HvBase::ParamDebuggerSink);
    HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
    trace.TraceA(8, "x");
    EXPECT_FALSE(emu::HasConsole());
    EXPECT_EQ(0u, emu::CallCount("AllocConsole"));
}

}  // namespace
