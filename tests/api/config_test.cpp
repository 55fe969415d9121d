// Both exports against the platform's registry (the emulation on POSIX, Wine's
// registry on Windows), called as a linked caller would.
#include <gtest/gtest.h>

#include "api/DaRureDuzezaRur.h"
#include "tests/support/registry_support.h"
#include "tests/support/sample_configs.h"

namespace {

using test::Dword;
using test::kCrashControl;
using test::kLocalDumps;
using test::SampleAppsConfig;
using test::SampleMemoryConfig;
using test::Text;

// An absent value comes back as an empty optional, which equals no expected value, so the
// comparisons in the tests check presence as well as type and data.
std::optional<test::StoredValue> Crash(LPCWSTR name) {
    return test::ReadValue(HKEY_LOCAL_MACHINE, kCrashControl, name);
}
// The view is named explicitly because a 32-bit build could otherwise be redirected to the 32-bit
// view and miss what the export wrote.
std::optional<test::StoredValue> Local(LPCWSTR name) {
    return test::ReadValue(HKEY_LOCAL_MACHINE, kLocalDumps, name, KEY_WOW64_64KEY);
}

// Clearing before each test matters because several of them expect a value to be absent, and a
// leftover from another test would break that.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { test::ResetTestRegistry(); }
    void TearDown() override { test::ResetTestRegistry(); }
};

// Each value from its own member, unchanged: numbers whole, flag bytes
// widened (any byte value is written as that number).
TEST_F(ConfigTest, MemoryWritesEveryValueWithItsType) {
    ASSERT_EQ(0u, DeDaduz::Memory::Config::Set(SampleMemoryConfig()));
    EXPECT_EQ(Dword(0x00012307), Crash(TEXT("CrashDumpEnabled")));
    EXPECT_EQ(Text(REG_EXPAND_SZ, TEXT("%SystemRoot%\\MEMORY.DMP")), Crash(TEXT("DumpFile")));
    EXPECT_EQ(Text(REG_EXPAND_SZ, TEXT("%SystemRoot%\\Minidump")), Crash(TEXT("MinidumpDir")));
    // The number needs more than 16 bits on purpose: cut to 16 bits, 0x00010032 would be stored as
    // 0x32, which is 50. CrashDumpEnabled above is chosen the same way.
    EXPECT_EQ(Dword(0x00010032), Crash(TEXT("MinidumpsCount")));
    // The five flags hold five different bytes, so two swapped members would show. The 2 must not
    // be reduced to 1, and 0xFF must be widened without a sign: as a signed char it would arrive
    // as 0xFFFFFFFF.
    EXPECT_EQ(Dword(1), Crash(TEXT("AlwaysKeepMemoryDump")));
    EXPECT_EQ(Dword(0), Crash(TEXT("AutoReboot")));
    EXPECT_EQ(Dword(2), Crash(TEXT("LogEvent")));
    EXPECT_EQ(Dword(0x80), Crash(TEXT("Overwrite")));
    EXPECT_EQ(Dword(0xFF), Crash(TEXT("SendAlert")));
}

// Any count but 0 is written, 1 included; 0 removes the value.
TEST_F(ConfigTest, MemoryCountZeroRemovesTheCount) {
    // Starting from a stored count of 1 gives the first call with 0 something to delete; the
    // second call with 0 then meets a value that is already gone.
    auto config = SampleMemoryConfig(1);
    ASSERT_EQ(0u, DeDaduz::Memory::Config::Set(config));
    EXPECT_EQ(Dword(1), Crash(TEXT("MinidumpsCount")));
    config.MiniDumps.Count = 0;
    EXPECT_EQ(0u, DeDaduz::Memory::Config::Set(config));
    EXPECT_FALSE(Crash(TEXT("MinidumpsCount")).has_value());
    EXPECT_EQ(0u, DeDaduz::Memory::Config::Set(config)) << "already absent counts as done";
    EXPECT_EQ(Dword(0xFF), Crash(TEXT("SendAlert"))) << "the steps after the delete ran";
}

TEST_F(ConfigTest, MemoryRejectsMissingPathsAndTouchesNothing) {
    // The seeded 3 differs from the sample's 0x00012307, so a rejected call that still wrote its
    // first value would be noticed.
    test::WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("CrashDumpEnabled"), Dword(3));
    struct Case {
        LPCWSTR dump_file;
        LPCWSTR dir;
    };
    // Null and empty are tried for each path while the other path is valid, so neither check can
    // hide behind the other; the last case has both missing.
    for (const Case& c :
         {Case{nullptr, TEXT("d")}, Case{TEXT(""), TEXT("d")}, Case{TEXT("f"), nullptr},
          Case{TEXT("f"), TEXT("")}, Case{nullptr, nullptr}}) {
        auto config = SampleMemoryConfig();
        config.DumpFile = c.dump_file;
        config.MiniDumps.Dir = c.dir;
        // A marker value is set just before the call and compared before the registry is read
        // again, since those reads could change the last-error value themselves.
        SetLastError(1234);
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER),
                  DeDaduz::Memory::Config::Set(config));
        EXPECT_EQ(1234u, GetLastError()) << "the rejection does not set the last-error value";
        EXPECT_EQ(Dword(3), Crash(TEXT("CrashDumpEnabled")));
        EXPECT_FALSE(Crash(TEXT("DumpFile")).has_value());
    }
}

TEST_F(ConfigTest, AppsWritesTheValuesInThe64BitView) {
    ASSERT_EQ(0u, DeDaduz::UserApps::Config::Set(SampleAppsConfig()));
    EXPECT_EQ(Text(REG_EXPAND_SZ, TEXT("%LOCALAPPDATA%\\CrashDumps")), Local(TEXT("DumpFolder")));
    EXPECT_EQ(Dword(0x0001000A), Local(TEXT("DumpCount")));
    EXPECT_EQ(Dword(0x00020002), Local(TEXT("DumpType")));
    // Looking in the 32-bit view as well catches a write that went to the wrong view, which
    // reading the 64-bit view alone could not tell apart from a write to both.
    EXPECT_FALSE(
        test::ReadValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpType"), KEY_WOW64_32KEY))
        << "nothing lands below WOW6432Node";
}

TEST_F(ConfigTest, AppsNullFolderLeavesItAndCountZeroRemovesTheCount) {
    // All three values are stored first, so that the reset below shows three different outcomes:
    // the null folder keeps C:\Dumps, the count of 0 deletes DumpCount, and the type of 0 is
    // written as a plain 0.
    ASSERT_EQ(0u, DeDaduz::UserApps::Config::Set({TEXT("C:\\Dumps"), 1, 0x00030004}));
    EXPECT_EQ(Dword(1), Local(TEXT("DumpCount"))) << "a count of 1 is written";
    const DeDaduz::UserApps::Config reset{nullptr, 0, 0};
    EXPECT_EQ(0u, DeDaduz::UserApps::Config::Set(reset));
    EXPECT_EQ(Text(REG_EXPAND_SZ, TEXT("C:\\Dumps")), Local(TEXT("DumpFolder")));
    EXPECT_FALSE(Local(TEXT("DumpCount")).has_value());
    EXPECT_EQ(Dword(0), Local(TEXT("DumpType")));
    // DumpCount is already absent by now, so this call covers deleting a value that does not
    // exist.
    EXPECT_EQ(0u, DeDaduz::UserApps::Config::Set(reset)) << "a third call still succeeds";
}

TEST_F(ConfigTest, AppsEmptyFolderIsWrittenAsTheTerminatorAlone) {
    ASSERT_EQ(0u, DeDaduz::UserApps::Config::Set({TEXT(""), 0, 1}));
    EXPECT_EQ(Text(REG_EXPAND_SZ, TEXT("")), Local(TEXT("DumpFolder")));
    // The stored size includes the terminator, two bytes in UTF-16. An empty folder thus takes 2
    // bytes, while C:\Dumps with its 8 characters would take (8 + 1) * 2 = 18. Unlike a null
    // folder, an empty one does replace what is stored.
    EXPECT_EQ(2u, Local(TEXT("DumpFolder"))->data.size());
}

}  // namespace
