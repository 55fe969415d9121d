// Both exports against the platform's registry (the emulation on POSIX, Wine's
// registry on Windows), called as a linked caller would.
#include <gtest/gtest.h>

#include "api/DaRureDuzezaRur.h"
#include "tests/support/registry_support.h"

namespace {

using test::Dword;
using test::kCrashControl;
using test::kLocalDumps;
using test::Text;

std::optional<test::StoredValue> Crash(LPCWSTR name) {
    return test::ReadValue(HKEY_LOCAL_MACHINE, kCrashControl, name);
}
std::optional<test::StoredValue> Local(LPCWSTR name) {
    return test::ReadValue(HKEY_LOCAL_MACHINE, kLocalDumps, name, KEY_WOW64_64KEY);
}

DeDaduz::Memory::Config SampleMemoryConfig() {
    DeDaduz::Memory::Config config{};
    config.DumpFile = TEXT("%SystemRoot%\\MEMORY.DMP");
    config.CrashDumpEnabled = 7;
    config.AlwaysKeepMemoryDump = 1;
    config.AutoReboot = 0;
    config.LogEvent = 1;
    config.Overwrite = 2;  // any byte value is written as that number
    config.SendAlert = 0;
    config.MiniDumps.Count = 5;
    config.MiniDumps.Dir = TEXT("%SystemRoot%\\Minidump");
    return config;
}

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { test::ResetTestRegistry(); }
    void TearDown() override { test::ResetTestRegistry(); }
};

TEST_F(ConfigTest, MemoryWritesEveryValueWithItsType) {
    ASSERT_EQ(0u, DeDaduz::Memory::Config::Set(SampleMemoryConfig()));
    EXPECT_EQ(Dword(7), Crash(TEXT("CrashDumpEnabled")));
    EXPECT_EQ(Text(REG_EXPAND_SZ, TEXT("%SystemRoot%\\MEMORY.DMP")), Crash(TEXT("DumpFile")));
    EXPECT_EQ(Text(REG_EXPAND_SZ, TEXT("%SystemRoot%\\Minidump")), Crash(TEXT("MinidumpDir")));
    EXPECT_EQ(Dword(5), Crash(TEXT("MinidumpsCount")));
    EXPECT_EQ(Dword(1), Crash(TEXT("AlwaysKeepMemoryDump")));
    EXPECT_EQ(Dword(0), Crash(TEXT("AutoReboot")));
    EXPECT_EQ(Dword(1), Crash(TEXT("LogEvent")));
    EXPECT_EQ(Dword(2), Crash(TEXT("Overwrite")));
    EXPECT_EQ(Dword(0), Crash(TEXT("SendAlert")));
}

TEST_F(ConfigTest, MemoryCountZeroRemovesTheCount) {
    auto config = SampleMemoryConfig();
    ASSERT_EQ(0u, DeDaduz::Memory::Config::Set(config));
    config.MiniDumps.Count = 0;
    EXPECT_EQ(0u, DeDaduz::Memory::Config::Set(config));
    EXPECT_FALSE(Crash(TEXT("MinidumpsCount")).has_value());
    EXPECT_EQ(0u, DeDaduz::Memory::Config::Set(config)) << "already absent counts as done";
    EXPECT_EQ(Dword(0), Crash(TEXT("SendAlert"))) << "the steps after the delete ran";
}

TEST_F(ConfigTest, MemoryRejectsMissingPathsAndTouchesNothing) {
    test::WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("CrashDumpEnabled"), Dword(3));
    struct Case {
        LPCWSTR dump_file;
        LPCWSTR dir;
    };
    for (const Case& c :
         {Case{nullptr, TEXT("d")}, Case{TEXT(""), TEXT("d")}, Case{TEXT("f"), nullptr},
          Case{TEXT("f"), TEXT("")}, Case{nullptr, nullptr}}) {
        auto config = SampleMemoryConfig();
        config.DumpFile = c.dump_file;
        config.MiniDumps.Dir = c.dir;
        SetLastError(1234);
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER),
                  DeDaduz::Memory::Config::Set(config));
        EXPECT_EQ(1234u, GetLastError()) << "the rejection does not set the last-error value";
        EXPECT_EQ(Dword(3), Crash(TEXT("CrashDumpEnabled")));
        EXPECT_FALSE(Crash(TEXT("DumpFile")).has_value());
    }
}

TEST_F(ConfigTest, AppsWritesTheValuesInThe64BitView) {
    const DeDaduz::UserApps::Config config{TEXT("%LOCALAPPDATA%\\CrashDumps"), 10, 2};
    ASSERT_EQ(0u, DeDaduz::UserApps::Config::Set(config));
    EXPECT_EQ(Text(REG_EXPAND_SZ, TEXT("%LOCALAPPDATA%\\CrashDumps")), Local(TEXT("DumpFolder")));
    EXPECT_EQ(Dword(10), Local(TEXT("DumpCount")));
    EXPECT_EQ(Dword(2), Local(TEXT("DumpType")));
    EXPECT_FALSE(
        test::ReadValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpType"), KEY_WOW64_32KEY))
        << "nothing lands below WOW6432Node";
}

TEST_F(ConfigTest, AppsNullFolderLeavesItAndCountZeroRemovesTheCount) {
    ASSERT_EQ(0u, DeDaduz::UserApps::Config::Set({TEXT("C:\\Dumps"), 10, 1}));
    const DeDaduz::UserApps::Config reset{nullptr, 0, 0};
    EXPECT_EQ(0u, DeDaduz::UserApps::Config::Set(reset));
    EXPECT_EQ(Text(REG_EXPAND_SZ, TEXT("C:\\Dumps")), Local(TEXT("DumpFolder")));
    EXPECT_FALSE(Local(TEXT("DumpCount")).has_value());
    EXPECT_EQ(Dword(0), Local(TEXT("DumpType")));
    EXPECT_EQ(0u, DeDaduz::UserApps::Config::Set(reset)) << "a third call still succeeds";
}

TEST_F(ConfigTest, AppsEmptyFolderIsWrittenAsTheTerminatorAlone) {
    ASSERT_EQ(0u, DeDaduz::UserApps::Config::Set({TEXT(""), 0, 1}));
    EXPECT_EQ(Text(REG_EXPAND_SZ, TEXT("")), Local(TEXT("DumpFolder")));
    EXPECT_EQ(2u, Local(TEXT("DumpFolder"))->data.size());
}

}  // namespace
