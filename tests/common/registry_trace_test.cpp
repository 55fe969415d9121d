// The lines the registry layer and the exports write to the module's trace:
// one line per failure, at LevelError, naming the reporting operation; none
// when every step succeeds.
#include <gtest/gtest.h>

#include "api/DaRureDuzezaRur.h"
#include "base/error/error.h"
#include "common/registry.h"
#include "tests/support/module_trace.h"

namespace {

using test::DebugOutput;
using test::kScratch;

class RegistryTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetTestRegistry();
        test::ClearDebugOutput();
    }
    void TearDown() override { test::ResetTestRegistry(); }
};

TEST_F(RegistryTraceTest, RejectedKeyNames) {
    Registry::Key key(1);
    key.CreateSubKey(nullptr, KEY_SET_VALUE);
    key.CreateSubKey(TEXT(""), KEY_SET_VALUE);
    EXPECT_EQ(
        "E> [Registry::Key::CreateSubKey] String KeyName: NULL\r\n"
        "E> [Registry::Key::CreateSubKey] String KeyName: EMPTY\r\n",
        DebugOutput());
}

TEST_F(RegistryTraceTest, RecordOverAClosedKey) {
    Registry::Key key(1);
    EXPECT_THROW(Registry::Record record(key), HvBase::IHvErrorW);
    EXPECT_EQ("E> [Registry::Record::Record] Not any registry key has been opened\r\n",
              DebugOutput());
}

TEST_F(RegistryTraceTest, FailedRecordOperations) {
    Registry::Key key(1);
    ASSERT_NE(Registry::Key::Failed, key.CreateSubKey(kScratch, KEY_QUERY_VALUE));
    Registry::Record record(key);
    EXPECT_FALSE(record.SetValue_String(TEXT("Text"), nullptr, true));
    EXPECT_FALSE(record.SetValue_DWORD(TEXT("Number"), 1));  // no KEY_SET_VALUE: denied
    EXPECT_FALSE(record.DeleteValue(TEXT("Number")));
    EXPECT_EQ(
        "E> [Registry::Record::SetValue_String] Pointer String: NULL\r\n"
        "E> [Registry::Record::SetValue] RegSetValueEx(), 0x00000005\r\n"
        "E> [Registry::Record::DeleteValue] RegDeleteValue(), 0x00000005\r\n",
        DebugOutput());
}

TEST_F(RegistryTraceTest, DeletingAnAbsentValueIsNotTraced) {
    Registry::Key key(1);
    ASSERT_NE(Registry::Key::Failed, key.CreateSubKey(kScratch, KEY_SET_VALUE));
    Registry::Record record(key);
    EXPECT_FALSE(record.DeleteValue(TEXT("Absent")));
    EXPECT_EQ("", DebugOutput());
}

TEST_F(RegistryTraceTest, ExportRejections) {
    DeDaduz::Memory::Config config{};
    EXPECT_EQ(87u, DeDaduz::Memory::Config::Set(config));
    config.DumpFile = TEXT("C:\\MEMORY.DMP");
    config.MiniDumps.Dir = TEXT("");
    EXPECT_EQ(87u, DeDaduz::Memory::Config::Set(config));
    EXPECT_EQ(
        "E> [DeDaduz::Memory::Config::Set] Config.DumpFile: NULL or EMPTY\r\n"
        "E> [DeDaduz::Memory::Config::Set] Config.MiniDumps.Dir: NULL or EMPTY\r\n",
        DebugOutput());
}

TEST_F(RegistryTraceTest, SuccessfulExportsWriteNoLine) {
    DeDaduz::Memory::Config memory{};
    memory.DumpFile = TEXT("C:\\MEMORY.DMP");
    memory.MiniDumps.Dir = TEXT("C:\\Minidump");  // count 0: the absent value is deleted quietly
    EXPECT_EQ(0u, DeDaduz::Memory::Config::Set(memory));
    EXPECT_EQ(0u, DeDaduz::UserApps::Config::Set({nullptr, 0, 1}));
    EXPECT_EQ("", DebugOutput());
}

}  // namespace
