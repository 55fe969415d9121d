// The registry layer against the platform's registry (the emulation on POSIX,
// Wine's registry on Windows).
#include "common/registry.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/error/error.h"
#include "tests/support/registry_support.h"

namespace {

using test::kScratch;
using test::ReadValue;
using test::StoredValue;

class RegistryLayerTest : public ::testing::Test {
protected:
    void SetUp() override { test::ResetTestRegistry(); }
    void TearDown() override { test::ResetTestRegistry(); }

    // A key open on the scratch key below HKEY_CURRENT_USER, for writing.
    void OpenScratch(Registry::Key& key) {
        ASSERT_NE(Registry::Key::Failed, key.CreateSubKey(kScratch, KEY_SET_VALUE));
    }

    std::optional<StoredValue> Scratch(LPCWSTR name) {
        return ReadValue(HKEY_CURRENT_USER, kScratch, name);
    }
};

TEST_F(RegistryLayerTest, CloseReportsWhetherAKeyWasOpen) {
    Registry::Key key(1);
    EXPECT_EQ(Registry::Key::NothingOpen, key.Close());
    OpenScratch(key);
    EXPECT_EQ(Registry::Key::Closed, key.Close());
    EXPECT_EQ(Registry::Key::NothingOpen, key.Close());
}

TEST_F(RegistryLayerTest, CreateSubKeyCreatesThenOpens) {
    Registry::Key key(1);
    EXPECT_EQ(Registry::Key::Created, key.CreateSubKey(kScratch, KEY_SET_VALUE));
    // A second create on the same object closes the first handle and opens the key.
    EXPECT_EQ(Registry::Key::Opened, key.CreateSubKey(kScratch, KEY_SET_VALUE));
    Registry::Key other(1);
    EXPECT_EQ(Registry::Key::Opened, other.CreateSubKey(kScratch, KEY_SET_VALUE));
}

TEST_F(RegistryLayerTest, CreateSubKeyRejectsNullAndEmptyNames) {
    for (const bool open_before : {false, true}) {
        for (LPCWSTR name : {static_cast<LPCWSTR>(nullptr), TEXT("")}) {
            Registry::Key key(1);
            if (open_before) OpenScratch(key);
            SetLastError(0);
            EXPECT_EQ(Registry::Key::Failed, key.CreateSubKey(name, KEY_SET_VALUE));
            EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
            EXPECT_THROW(Registry::Record record(key), HvBase::CHvError)
                << (open_before ? "the open key is closed first" : "the key must stay closed");
        }
    }
}

TEST_F(RegistryLayerTest, RootSelectorOutsideTheTableThrows) {
    for (int root : {3, -1, 100}) EXPECT_THROW(Registry::Key key(root), std::out_of_range) << root;
    for (int root : {0, 1, 2}) EXPECT_NO_THROW(Registry::Key key(root)) << root;
}

// Each selector writes below its own root and no other.
TEST_F(RegistryLayerTest, EachRootSelectorWritesBelowItsRoot) {
    const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT};
    const LPCWSTR names[] = {TEXT("Selector0"), TEXT("Selector1"), TEXT("Selector2")};
    for (int selector = 0; selector < 3; ++selector) {
        Registry::Key key(selector);
        ASSERT_NE(Registry::Key::Failed, key.CreateSubKey(kScratch, KEY_SET_VALUE)) << selector;
        Registry::Record record(key);
        ASSERT_TRUE(record.SetValue_DWORD(names[selector], 1)) << selector;
    }
    for (size_t root = 0; root < 3; ++root)
        for (size_t name = 0; name < 3; ++name)
            EXPECT_EQ(root == name, ReadValue(roots[root], kScratch, names[name]).has_value())
                << "selector " << name << " below root " << root;
}

TEST_F(RegistryLayerTest, RecordOverAClosedKeyThrowsTheErrorRecord) {
    Registry::Key key(1);
    SetLastError(1234);
    try {
        Registry::Record record(key);
        FAIL() << "no exception";
    } catch (HvBase::IHvErrorW& error) {
        EXPECT_EQ(static_cast<DWORD>(ERROR_BADKEY), error.GetCode());
        auto& record = dynamic_cast<HvBase::CHvError&>(error);
        const HvBase::WString expected =
            test::MultiString({TEXT("File"), TEXT("common\\registry"), TEXT("Line"), TEXT("225"),
                               TEXT("Function"), TEXT("Registry::Record::Record")});
        EXPECT_EQ(expected, HvBase::WString(record.GetDebugInfo(), expected.size()));
    }
    EXPECT_EQ(1234u, GetLastError()) << "the throwing path leaves the last-error value alone";
}

TEST_F(RegistryLayerTest, WritesKeepTypesAndSizes) {
    Registry::Key key(1);
    OpenScratch(key);
    Registry::Record record(key);
    ASSERT_TRUE(record.SetValue_DWORD(TEXT("Number"), 0x12345678));
    ASSERT_TRUE(record.SetValue_String(TEXT("Plain"), TEXT("abc"), false));
    ASSERT_TRUE(record.SetValue_String(TEXT("Expand"), TEXT("%SystemRoot%"), true));
    ASSERT_TRUE(record.SetValue_String(TEXT("Empty"), TEXT(""), true));
    const BYTE raw[] = {1, 2, 3};
    ASSERT_TRUE(record.SetValue(TEXT("Raw"), REG_BINARY, raw, 3));

    EXPECT_EQ(test::Dword(0x12345678), Scratch(TEXT("Number")));
    EXPECT_EQ(8u, Scratch(TEXT("Plain"))->data.size()) << "three characters and the terminator";
    EXPECT_EQ(test::Text(REG_SZ, TEXT("abc")), Scratch(TEXT("Plain")));
    EXPECT_EQ(test::Text(REG_EXPAND_SZ, TEXT("%SystemRoot%")), Scratch(TEXT("Expand")));
    EXPECT_EQ(test::Text(REG_EXPAND_SZ, TEXT("")), Scratch(TEXT("Empty")));
    EXPECT_EQ((StoredValue{REG_BINARY, {1, 2, 3}}), Scratch(TEXT("Raw")));
}

TEST_F(RegistryLayerTest, NullTextIsRejected) {
    Registry::Key key(1);
    OpenScratch(key);
    Registry::Record record(key);
    EXPECT_FALSE(record.SetValue_String(TEXT("Text"), nullptr, false));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_FALSE(Scratch(TEXT("Text")).has_value());
}

TEST_F(RegistryLayerTest, DeleteValue) {
    Registry::Key key(1);
    OpenScratch(key);
    Registry::Record record(key);
    ASSERT_TRUE(record.SetValue_DWORD(TEXT("Gone"), 1));
    EXPECT_TRUE(record.DeleteValue(TEXT("Gone")));
    EXPECT_FALSE(Scratch(TEXT("Gone")).has_value());
    SetLastError(0);
    EXPECT_FALSE(record.DeleteValue(TEXT("Gone")));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_TRUE(record.SetValue_DWORD(TEXT("After"), 2))
        << "a failed operation keeps the record usable";
}

TEST_F(RegistryLayerTest, WriteThroughAHandleWithoutSetValueRightIsDenied) {
    Registry::Key key(1);
    ASSERT_NE(Registry::Key::Failed, key.CreateSubKey(kScratch, KEY_QUERY_VALUE));
    Registry::Record record(key);
    EXPECT_FALSE(record.SetValue_DWORD(TEXT("Number"), 1));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_FALSE(record.DeleteValue(TEXT("Number")));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
}

}  // namespace
