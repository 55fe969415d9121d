// Both exports when a registry step fails. POSIX only: the failures are
// injected through the emulation's test controls.
#include <gtest/gtest.h>

#include <vector>

#include "api/DaRureDuzezaRur.h"
#include "tests/support/registry_support.h"
#include "tests/support/sample_configs.h"

namespace {

using test::kCrashControl;
using test::kLocalDumps;
using test::SampleAppsConfig;
using test::SampleMemoryConfig;

// The values in the order they are written.
// clang-format off
const std::vector<LPCWSTR> kMemorySteps = {
    TEXT("CrashDumpEnabled"), TEXT("DumpFile"),   TEXT("MinidumpDir"),
    TEXT("MinidumpsCount"),   TEXT("AlwaysKeepMemoryDump"), TEXT("AutoReboot"),
    TEXT("LogEvent"),         TEXT("Overwrite"),  TEXT("SendAlert")};
// clang-format on

bool HasCrash(LPCWSTR name) {
    // Presence is the whole check here: the stored type and data are not compared, so a value
    // written with wrong contents still counts as written.
    return test::ReadValue(HKEY_LOCAL_MACHINE, kCrashControl, name).has_value();
}

// The emulation is reset on both sides of each test, because faults, stored values and the call
// log live in state shared by the whole test program. Without the reset afterwards, an armed fault
// could reach a later test.
class ConfigFaultTest : public ::testing::Test {
protected:
    void SetUp() override { emu::Reset(); }
    void TearDown() override { emu::Reset(); }
};

TEST_F(ConfigFaultTest, MemoryStopsAtTheFailingWriteAndKeepsTheEarlierOnes) {
    for (size_t failing = 0; failing < kMemorySteps.size(); ++failing) {
        // Two different codes for the same step show that the caller gets the code of the failed
        // write itself, not one fixed error value.
        for (DWORD code : {5u, 1009u}) {
            // Values stored by an earlier pass would otherwise satisfy the presence checks below
            // even if this call had skipped those writes.
            emu::Reset();
            emu::FailCall("RegSetValueExW", code, 0, kMemorySteps[failing]);
            EXPECT_EQ(code, DeDaduz::Memory::Config::Set(SampleMemoryConfig())) << failing;
            // The list index doubles as the write order. With failing = 3 (MinidumpsCount), steps
            // 0 to 2 must be present and steps 3 to 8 absent: nothing is rolled back and nothing
            // after the failure is attempted.
            for (size_t step = 0; step < kMemorySteps.size(); ++step)
                EXPECT_EQ(step < failing, HasCrash(kMemorySteps[step])) << failing << " " << step;
            EXPECT_EQ(0u, emu::OpenKeyCount()) << "the key is closed before the return";
        }
    }
}

// Each export creates its key with its own access, no class and no security
// attributes (the default security of a new key).
TEST_F(ConfigFaultTest, ExportsCreateTheirKeyWithTheirAccessAndNothingElse) {
    ASSERT_EQ(0u, DeDaduz::Memory::Config::Set(SampleMemoryConfig()));
    ASSERT_EQ(0u, DeDaduz::UserApps::Config::Set(SampleAppsConfig()));
    std::vector<emu::RegistryCall> creates;
    // Other registry calls are dropped from the log but the order is kept, so the comparison below
    // also fails on an extra create or on creates in another order.
    for (const emu::RegistryCall& call : emu::RegistryCalls())
        if (call.call == "RegCreateKeyExW") creates.push_back(call);
    const std::vector<emu::RegistryCall> expected = {
        {"RegCreateKeyExW", kCrashControl, KEY_SET_VALUE, false, false, 0, 0},
        {"RegCreateKeyExW", kLocalDumps, KEY_SET_VALUE | KEY_WOW64_64KEY, false, false, 0, 0},
    };
    EXPECT_EQ(expected, creates);
}

// The fault hits the step before any value is written, so the key itself must be absent
// afterwards, and the caller must receive the create's own code.
TEST_F(ConfigFaultTest, MemoryCreateFailureWritesNothing) {
    emu::FailCall("RegCreateKeyExW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED),
              DeDaduz::Memory::Config::Set(SampleMemoryConfig()));
    EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, kCrashControl));
}

TEST_F(ConfigFaultTest, MemoryRejectionDoesNotTouchTheRegistry) {
    auto config = SampleMemoryConfig();
    config.DumpFile = nullptr;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), DeDaduz::Memory::Config::Set(config));
    // A count of zero creates shows that the path is checked before the key is opened, which the
    // return code alone would not prove.
    EXPECT_EQ(0u, emu::CallCount("RegCreateKeyExW"));
}

TEST_F(ConfigFaultTest, FailedDeleteOrCloseOnlyTraces) {
    auto config = SampleMemoryConfig();
    // A count of 0 is what leads to RegDeleteValueW; with the sample's nonzero count the fault
    // would never be met. SendAlert is the last of the nine steps, so finding it proves that the
    // call ran to its end.
    config.MiniDumps.Count = 0;
    emu::FailCall("RegDeleteValueW", 1018);
    EXPECT_EQ(0u, DeDaduz::Memory::Config::Set(config));
    EXPECT_TRUE(HasCrash(TEXT("SendAlert"))) << "the steps after the delete ran";

    emu::Reset();
    emu::FailCall("RegCloseKey", 6);
    EXPECT_EQ(0u, DeDaduz::Memory::Config::Set(SampleMemoryConfig()));
    // The close fault is dropped before the next case, so that the failed delete is the one fault
    // the apps call meets.
    emu::ClearFaults();

    emu::FailCall("RegDeleteValueW", 5);
    // The null folder is skipped, the count of 0 takes the failing delete, and the type of 1 is
    // written after it. DumpType being present therefore shows that the failed delete did not end
    // the call.
    EXPECT_EQ(0u, DeDaduz::UserApps::Config::Set({nullptr, 0, 1}));
    EXPECT_TRUE(
        test::ReadValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpType"), KEY_WOW64_64KEY));
}

TEST_F(ConfigFaultTest, AppsStopsAtTheFailingWrite) {
    // These are in write order, as the check below relies on: with failing = 2, DumpFolder and
    // DumpCount must be stored and DumpType must not.
    const LPCWSTR steps[] = {TEXT("DumpFolder"), TEXT("DumpCount"), TEXT("DumpType")};
    for (size_t failing = 0; failing < 3; ++failing) {
        emu::Reset();
        emu::FailCall("RegSetValueExW", 6, 0, steps[failing]);
        EXPECT_EQ(6u, DeDaduz::UserApps::Config::Set(SampleAppsConfig())) << failing;
        for (size_t step = 0; step < 3; ++step)
            EXPECT_EQ(step < failing,
                      test::ReadValue(HKEY_LOCAL_MACHINE, kLocalDumps, steps[step], KEY_WOW64_64KEY)
                          .has_value())
                << failing << " " << step;
        EXPECT_EQ(0u, emu::OpenKeyCount());
    }
}

TEST_F(ConfigFaultTest, AppsCreateFailureReturnsTheCode) {
    emu::FailCall("RegCreateKeyExW", 1018);
    EXPECT_EQ(1018u, DeDaduz::UserApps::Config::Set(SampleAppsConfig()));
    // A failed create must leave no open handle behind either.
    EXPECT_EQ(0u, emu::OpenKeyCount());
}

}  // namespace
