// Each kind of handle owner releases its handle with its platform call, seen
// in the emulation's counts of what is open (Windows has no such counts).
#include <gtest/gtest.h>

#include "base/unique_handle.h"
#include "testing.h"

namespace {

// The tests compare exact counts of open keys, open modules and calls, so each one starts from a
// reset emulation and sees nothing left over by an earlier test.
class UniqueHandlePosixTest : public ::testing::Test {
protected:
    void SetUp() override { emu::Reset(); }
};

TEST_F(UniqueHandlePosixTest, ARegistryKeyOwnerClosesItsKey) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Owned", 0, nullptr, 0, KEY_READ,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // From here the owner alone closes the key; a direct RegCloseKey in the test would make the
    // count of calls below 2 instead of 1.
    HvBase::UniqueRegistryKey owner(key);
    EXPECT_EQ(emu::OpenKeyCount(), 1u);
    owner.Reset();
    EXPECT_EQ(emu::OpenKeyCount(), 0u);
    EXPECT_EQ(emu::CallCount("RegCloseKey"), 1u);
}

TEST_F(UniqueHandlePosixTest, AHeapBlockOwnerFreesItsBlock) {
    // Heap blocks are counted against a baseline, so blocks that already exist do not matter; only
    // the difference of one does.
    const size_t before = emu::HeapBlockCount();
    {
        // The inner scope ends the owner's life, so the count after it shows what the destructor
        // did.
        const HvBase::UniqueHeapBlock<BYTE> owner(
            static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, 16)));
        ASSERT_TRUE(owner.IsValid());
        EXPECT_EQ(emu::HeapBlockCount(), before + 1);
    }
    EXPECT_EQ(emu::HeapBlockCount(), before);
}

TEST_F(UniqueHandlePosixTest, ALocalBlockOwnerFreesItsBlock) {
    const size_t before = emu::LocalBlockCount();
    {
        const HvBase::UniqueLocalBlock<> owner(LocalAlloc(LMEM_FIXED, 16));
        ASSERT_TRUE(owner.IsValid());
        EXPECT_EQ(emu::LocalBlockCount(), before + 1);
    }
    EXPECT_EQ(emu::LocalBlockCount(), before);
}

TEST_F(UniqueHandlePosixTest, AModuleOwnerFreesItsModule) {
    // The name must be registered before LoadLibraryExW asks the emulation for it.
    emu::RegisterMessageModule(u"Owned.dll", {});
    {
        const HvBase::UniqueModule owner(
            LoadLibraryExW(u"Owned.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(owner.IsValid());
        EXPECT_EQ(emu::DataModuleCount(), 1u);
    }
    EXPECT_EQ(emu::DataModuleCount(), 0u);
}

}  // namespace
