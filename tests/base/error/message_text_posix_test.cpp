// Message texts where the platform must be steered: the platform's message
// modules, the formatter failing, Advapi32 or one of its functions missing,
// string values stored without their terminator. POSIX only: it needs the
// emulation's controls (registered modules, faults, counts of loaded modules
// and formatter buffers) and its registry, which keeps bytes as Windows does.
#include <gtest/gtest.h>

#include "base/error/message_text.h"
#include "base/error/product_locale.h"
#include "tests/support/message_support.h"

namespace {

using HvBase::GetErrorText;
using HvBase::WString;

class MessageTextPosixTest : public ::testing::Test {
protected:
    void SetUp() override { test::ResetMessageState(); }
    void TearDown() override { emu::Reset(); }
};

TEST_F(MessageTextPosixTest, PlatformModulesServeTheirRangesAndAreReleased) {
    const struct {
        DWORD code;
        const char16_t* module;
    } cases[] = {
        {0x00005001, u"ActiveDS.dll"},       {0x80005000, u"ActiveDS.dll"},
        {0xC0020001, u"NtDll.dll"},          {0x80041001, u"wbem\\wmiutils.dll"},
        {0x80044031, u"wbem\\wmiutils.dll"},
    };
    const size_t blocks = emu::LocalBlockCount();
    for (const auto& c : cases) {
        emu::RegisterMessageModule(c.module,
                                   {{c.code, 0x0419, std::u16string(c.module) + u" %1.\r\n"}});
        EXPECT_EQ(WString(c.module) + TEXT("."), GetErrorText(c.code));
        EXPECT_EQ(0u, emu::DataModuleCount()) << "the module is freed after the lookup";
    }
    EXPECT_EQ(blocks, emu::LocalBlockCount()) << "every formatter buffer went back";
}

TEST_F(MessageTextPosixTest, AModuleThatDoesNotLoadLeavesTheSystemTable) {
    emu::Reset();  // no HvError.dll
    EXPECT_EQ(WString(TEXT("0x06000001 (100663297)")), GetErrorText(test::kSettingMissing));
    EXPECT_EQ(1u, emu::CallCount("LoadLibraryExW"));
    EXPECT_EQ(2u, emu::CallCount("FormatMessageW"));
    // No Windows table holds codes of this range; here the system table is
    // given two, so that a text shows where it came from.
    emu::AddSystemMessages({{test::kSettingMissing, 0x0419, u"Из системной таблицы.\r\n"},
                            {test::kNoMessage, 0x0419, u"Из системной таблицы.\r\n"}});
    EXPECT_EQ(WString(TEXT("Из системной таблицы.")), GetErrorText(test::kSettingMissing));
    test::RegisterHvErrorModule();
    EXPECT_EQ(WString(TEXT("0x06000004 (100663300)")), GetErrorText(test::kNoMessage))
        << "a module that loads is the only place searched";
}

TEST_F(MessageTextPosixTest, FormatterFailuresFallBackInTurn) {
    emu::FailCall("FormatMessageW", ERROR_MR_MID_NOT_FOUND, 1);
    EXPECT_EQ(WString(TEXT("Invalid key.")), GetErrorText(ERROR_BADKEY))
        << "the second lookup, language 0, gives the default language";
    emu::FailCall("FormatMessageW", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(WString(TEXT("0x000003F2 (1010)")), GetErrorText(ERROR_BADKEY));
    emu::ClearFaults();
    emu::FailCall("LocalAlloc", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(WString(TEXT("0x000003F2 (1010)")), GetErrorText(ERROR_BADKEY));
}

// Windows keeps a string's bytes as given, terminator or not; Wine adds a
// missing one when the value is written, so these values exist only here.
TEST_F(MessageTextPosixTest, AStoredLocaleWithoutItsTerminatorIsRejected) {
    const struct {
        const char* what;
        WString units;
    } cases[] = {
        {"six units, the sixth not a terminator", TEXT("en-USx")},
        {"five units", TEXT("en-US")},
    };
    for (const auto& c : cases) {
        test::SetProductLocale(test::Units(REG_SZ, c.units));
        WCHAR name[8] = {'#', '#', '#', '#', '#', '#', '#', 0};
        DWORD length = 8;
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA),
                  HvBase::ReadProductLocale(HKEY_LOCAL_MACHINE, name, &length))
            << c.what;
        EXPECT_EQ(WString(TEXT("#######")), WString(name)) << c.what;
        EXPECT_EQ(0x0419u, HvBase::DetermineMessageLanguage()) << c.what;
    }
}

using FreshProcessDeathTest = MessageTextPosixTest;

// The registry functions are resolved once per process, so each case runs in a
// fresh one.
TEST_F(FreshProcessDeathTest, AMissingFunctionMakesTheLocaleUnavailable) {
    test::UseFreshProcessesForDeathTests();
    const struct {
        const char* call;
        const char16_t* name;
        DWORD code;
        LCID language;
    } cases[] = {
        {"LoadLibraryW", u"Advapi32.dll", ERROR_PROC_NOT_FOUND, 0x0419},
        {"GetProcAddress", u"RegOpenKeyExW", ERROR_PROC_NOT_FOUND, 0x0419},
        {"GetProcAddress", u"RegQueryValueExW", ERROR_PROC_NOT_FOUND, 0x0419},
        {"GetProcAddress", u"RegCloseKey", ERROR_SUCCESS, 0x0409},  // closing is not checked
    };
    for (const auto& c : cases) {
        test::SetProductLocale(test::Text(REG_SZ, TEXT("en-US")));
        EXPECT_EXIT(
            {
                emu::FailCall(c.call, c.call[0] == 'L' ? ERROR_MOD_NOT_FOUND : ERROR_PROC_NOT_FOUND,
                              0, c.name);
                test::ChildChecks checks;
                WCHAR name[8] = {};
                DWORD length = 8;
                checks.Equal(c.code, HvBase::GetProductLocale(HKEY_LOCAL_MACHINE, name, &length),
                             "GetProductLocale");
                checks.Equal(c.language, HvBase::GetMessageLanguage(), "language");
                checks.Exit();
            },
            ::testing::ExitedWithCode(0), "")
            << c.call << " " << test::Utf8(c.name);
    }
}

TEST_F(FreshProcessDeathTest, TheModuleAndItsFunctionsAreResolvedOnce) {
    test::UseFreshProcessesForDeathTests();
    test::SetProductLocale(test::Text(REG_SZ, TEXT("en-US")));
    EXPECT_EXIT(
        {
            test::ChildChecks checks;
            WCHAR name[8] = {};
            for (int i = 0; i < 3; ++i) {
                DWORD length = 8;
                checks.Equal(ERROR_SUCCESS,
                             HvBase::ReadProductLocale(HKEY_LOCAL_MACHINE, name, &length), "read");
            }
            checks.Equal(1u, emu::CallCount("LoadLibraryW"), "loads");
            checks.Equal(3u, emu::CallCount("GetProcAddress"), "lookups");
            checks.Equal(0u, static_cast<DWORD>(emu::OpenKeyCount()), "keys left open");
            checks.Exit();
        },
        ::testing::ExitedWithCode(0), "");
}

// The emulation's system table has en-US and ru-RU only; Wine would answer in German.
TEST_F(FreshProcessDeathTest, ALanguageWithoutSystemTextsFallsBackToTheDefault) {
    test::UseFreshProcessesForDeathTests();
    test::SetProductLocale(test::Text(REG_SZ, TEXT("de-DE")));
    EXPECT_EXIT(
        {
            test::ChildChecks checks;
            checks.Equal(0x0407u, HvBase::GetMessageLanguage(), "language");
            checks.Equal(TEXT("Invalid key."), GetErrorText(ERROR_BADKEY), "1010");
            checks.Exit();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
