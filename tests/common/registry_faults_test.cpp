// The registry layer when platform calls fail. POSIX only: the failures are
// injected through the emulation's test controls.
#include <gtest/gtest.h>

#include "common/registry.h"
#include "tests/support/registry_support.h"

namespace {

using test::kScratch;

class RegistryFaultTest : public ::testing::Test {
protected:
    void SetUp() override { emu::Reset(); }
    void TearDown() override { emu::Reset(); }
};

TEST_F(RegistryFaultTest, CreateFailureLeavesItsCode) {
    for (DWORD code : {5u, 6u, 1009u, 1018u}) {
        emu::Reset();
        emu::FailCall("RegCreateKeyExW", code);
        Registry::Key key(1);
        EXPECT_EQ(Registry::Key::Failed, key.CreateSubKey(kScratch, KEY_SET_VALUE));
        EXPECT_EQ(code, GetLastError());
        EXPECT_EQ(0u, emu::OpenKeyCount());
    }
}

TEST_F(RegistryFaultTest, InvalidNamesMakeNoPlatformCall) {
    Registry::Key key(1);
    key.CreateSubKey(nullptr, KEY_SET_VALUE);
    key.CreateSubKey(TEXT(""), KEY_SET_VALUE);
    EXPECT_EQ(0u, emu::CallCount("RegCreateKeyExW"));
}

TEST_F(RegistryFaultTest, CloseWithoutOpenKeyMakesNoPlatformCall) {
    {
        Registry::Key key(0);
        EXPECT_EQ(Registry::Key::NothingOpen, key.Close());
    }
    EXPECT_EQ(0u, emu::CallCount("RegCloseKey"));
}

TEST_F(RegistryFaultTest, FailedCloseKeepsTheHandleAndTheDestructorRetries) {
    {
        Registry::Key key(1);
        ASSERT_EQ(Registry::Key::Created, key.CreateSubKey(kScratch, KEY_SET_VALUE));
        emu::FailCall("RegCloseKey", 6, 1);
        EXPECT_EQ(Registry::Key::Failed, key.Close());
        EXPECT_EQ(6u, GetLastError());
        EXPECT_EQ(1u, emu::OpenKeyCount());
        Registry::Record record(key);  // still open: binding works
        EXPECT_TRUE(record.SetValue_DWORD(TEXT("StillOpen"), 1));
    }
    EXPECT_EQ(0u, emu::OpenKeyCount()) << "the destructor closed it";
}

TEST_F(RegistryFaultTest, OtherDispositionCountsAsOpened) {
    emu::SetCreateDisposition(7);
    Registry::Key key(1);
    EXPECT_EQ(Registry::Key::Opened, key.CreateSubKey(kScratch, KEY_SET_VALUE));
    Registry::Record record(key);
    EXPECT_TRUE(record.SetValue_DWORD(TEXT("Usable"), 1));
}

TEST_F(RegistryFaultTest, RecordFailuresLeaveTheirCodes) {
    Registry::Key key(1);
    ASSERT_NE(Registry::Key::Failed, key.CreateSubKey(kScratch, KEY_SET_VALUE));
    Registry::Record record(key);
    for (DWORD code : {5u, 6u, 1009u, 1018u}) {
        emu::FailCall("RegSetValueExW", code, 1);
        EXPECT_FALSE(record.SetValue_DWORD(TEXT("Number"), 1));
        EXPECT_EQ(code, GetLastError());
        emu::ClearFaults();

        emu::FailCall("RegSetValueExW", code, 1);
        EXPECT_FALSE(record.SetValue_String(TEXT("Text"), TEXT("x"), true));
        EXPECT_EQ(code, GetLastError());
        emu::ClearFaults();

        emu::FailCall("RegDeleteValueW", code, 1);
        EXPECT_FALSE(record.DeleteValue(TEXT("Number")));
        EXPECT_EQ(code, GetLastError());
        emu::ClearFaults();
    }
    EXPECT_FALSE(test::ReadValue(HKEY_CURRENT_USER, kScratch, TEXT("Number")).has_value());
}

}  // namespace
