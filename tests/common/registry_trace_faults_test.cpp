// The trace lines of failing platform calls, one per failure, naming the
// operation that reports it. POSIX only: the failures are injected through
// the emulation's test controls.
#include <gtest/gtest.h>

#include <string>

#include "api/DaRureDuzezaRur.h"
#include "common/registry.h"
#include "tests/support/module_trace.h"

namespace {

using test::DebugOutput;

class RegistryTraceFaultTest : public ::testing::Test {
protected:
    void SetUp() override { emu::Reset(); }
    void TearDown() override { emu::Reset(); }
};

// The values are printed as eight upper-case hexadecimal digits.
TEST_F(RegistryTraceFaultTest, KeyLines) {
    emu::FailCall("RegCreateKeyExW", 5, 1);
    {
        Registry::Key key(1);
        EXPECT_EQ(Registry::Key::Failed, key.CreateSubKey(TEXT("Software\\X"), KEY_ALL_ACCESS));
        emu::SetCreateDisposition(0xC0DE);
        EXPECT_EQ(Registry::Key::Opened, key.CreateSubKey(TEXT("Software\\X"), KEY_SET_VALUE));
        emu::FailCall("RegCloseKey", 6, 1);
        EXPECT_EQ(Registry::Key::Failed, key.Close());
    }
    EXPECT_EQ(
        "E> [Registry::Key::CreateSubKey] RegCreateKeyEx(KeyName: \"Software\\X\", AccessRights: "
        "0x000F003F), 0x00000005\r\n"
        "E> [Registry::Key::CreateSubKey] Disposition: 0x0000C0DE\r\n"
        "E> [Registry::Key::Close] RegCloseKey(), 0x00000006\r\n",
        DebugOutput())
        << "the destructor's second close succeeds quietly";
}

// Each registry call of the memory export failing alone: one line naming the
// failing operation with the code.
TEST_F(RegistryTraceFaultTest, OneLinePerFailingStep) {
    struct Case {
        const char* call;
        LPCWSTR name;
        DWORD code;
        DWORD result;
        std::string line;
    };
    const Case cases[] = {
        {"RegCreateKeyExW", nullptr, 1009, 1009,
         "E> [Registry::Key::CreateSubKey] RegCreateKeyEx(KeyName: "
         "\"System\\CurrentControlSet\\Control\\CrashControl\", AccessRights: 0x00000002), "
         "0x000003F1\r\n"},
        {"RegSetValueExW", TEXT("LogEvent"), 1018, 1018,
         "E> [Registry::Record::SetValue] RegSetValueEx(), 0x000003FA\r\n"},
        {"RegDeleteValueW", nullptr, 6, 0,
         "E> [Registry::Record::DeleteValue] RegDeleteValue(), 0x00000006\r\n"},
        {"RegCloseKey", nullptr, 5, 0, "E> [Registry::Key::Close] RegCloseKey(), 0x00000005\r\n"},
    };
    for (const Case& c : cases) {
        emu::Reset();
        emu::FailCall(c.call, c.code, 1, c.name ? c.name : std::u16string_view());
        DeDaduz::Memory::Config config{};
        config.DumpFile = TEXT("C:\\MEMORY.DMP");
        config.MiniDumps.Dir = TEXT("C:\\Minidump");
        EXPECT_EQ(c.result, DeDaduz::Memory::Config::Set(config)) << c.call;
        EXPECT_EQ(c.line, DebugOutput()) << c.call;
    }
}

}  // namespace
