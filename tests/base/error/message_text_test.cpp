// Message texts on the platform's formatter: the system message table, the
// test build of "HvError.dll", the choice of modules and the cleanup of texts.
// This program exports no host hook and stores no product locale, so its
// language is 0x0419; the death tests start fresh processes for the cases
// that fix another language at the first lookup.
#include "base/error/message_text.h"

#include <gtest/gtest.h>

#include "base/error/message_module.h"
#include "base/error/product_locale.h"
#include "tests/support/message_support.h"

namespace {

using HvBase::GetErrorText;
using HvBase::WString;

class MessageTextTest : public ::testing::Test {
protected:
    void SetUp() override { test::ResetMessageState(); }
    void TearDown() override { test::ResetTestRegistry(); }
};

// The same 32 bits are shown twice, first as eight padded hexadecimal digits and then as a signed
// number, so 0x80000000 reads -2147483648.
TEST(NumericErrorTextTest, HexadecimalThenSignedDecimal) {
    const struct {
        DWORD code;
        LPCWSTR text;
    } cases[] = {
        {0, TEXT("0x00000000 (0)")},
        {1010, TEXT("0x000003F2 (1010)")},
        {0xFFFFFFFF, TEXT("0xFFFFFFFF (-1)")},
        {0x80000000, TEXT("0x80000000 (-2147483648)")},
    };
    for (const auto& c : cases) EXPECT_EQ(WString(c.text), HvBase::NumericErrorText(c.code));
}

// Everything from the last carriage return on goes, so "Cut\rhere\n" becomes "Cut", while an
// earlier line break inside the text stays. Then each percent sign goes, with any second percent
// sign and digits after it and one space before it. In "% %2 %" the first marker goes alone and
// the other two each take their space, which leaves nothing.
TEST(CleanFormatterTextTest, CutsAtTheLastCarriageReturnAndRemovesInsertMarkers) {
    const struct {
        LPCWSTR formatter;
        LPCWSTR returned;
    } cases[] = {
        {TEXT("Disk %1 is full.\r\n"), TEXT("Disk is full.")},
        {TEXT("%1 failed.\r\n"), TEXT(" failed.")},
        {TEXT("Done 50% now"), TEXT("Done 50 now")},
        {TEXT("a %% b"), TEXT("a b")},
        {TEXT("Line one.\r\nLine two.\r\n"), TEXT("Line one.\r\nLine two.")},
        {TEXT("No line end"), TEXT("No line end")},
        {TEXT("%%100 percent"), TEXT(" percent")},
        {TEXT("Cut\rhere\n"), TEXT("Cut")},
        {TEXT("Ends with %"), TEXT("Ends with")},
        {TEXT("% %2 %"), TEXT("")},
        {TEXT("Tab\t%1 and a blank at the end. \r\n"), TEXT("Tab\t and a blank at the end. ")},
        // Only the one space next before a marker goes with it; a space after stays.
        {TEXT("Two  %1 spaces"), TEXT("Two  spaces")},
        {TEXT("Three   %1 spaces"), TEXT("Three   spaces")},
        {TEXT("  %1 at the start"), TEXT("  at the start")},
        {TEXT("Ends with two  %1"), TEXT("Ends with two ")},
        {TEXT("After%1 one"), TEXT("After one")},
        {TEXT("Both %1 %2 sides"), TEXT("Both sides")},
    };
    for (const auto& c : cases) {
        // The cleanup edits its argument in place, so each literal is copied first.
        WString text = c.formatter;
        HvBase::CleanFormatterText(text);
        EXPECT_EQ(WString(c.returned), text) << test::Utf8(c.formatter);
    }
}

// Ranges are probed at both ends and one step outside: 0x80041001 to 0x80041099 give the WMI
// module, 0x80041000 and 0x8004109A give none. The HvError rows follow bits instead: 0x02000000 or
// 0x04000000 alone is not enough, both together are, and the top bit in 0x86000001 makes no
// difference.
TEST(MessageModuleNameTest, EachRowCoversItsRangeAndNoMore) {
    const LPCWSTR hv_error = TEXT("HvError.dll");
    const LPCWSTR adsi = TEXT("ActiveDS.dll");
    const LPCWSTR rpc = TEXT("NtDll.dll");
    const LPCWSTR wmi = TEXT("wbem\\wmiutils.dll");
    const struct {
        DWORD code;
        LPCWSTR module;  // null: the system message table
    } cases[] = {
        {0x06000000, hv_error}, {0x05FFFFFF, nullptr},  {0x04000000, nullptr},
        {0x02000000, nullptr},  {0x86000001, hv_error}, {0xFFFFFFFF, hv_error},
        {0x00004FFF, nullptr},  {0x00005000, adsi},     {0x00005FFF, adsi},
        {0x00006000, nullptr},  {0x80004FFF, nullptr},  {0x80005000, adsi},
        {0x80005FFF, adsi},     {0x80006000, nullptr},  {0xC001FFFF, nullptr},
        {0xC0020000, rpc},      {0xC002FFFF, rpc},      {0xC0030000, nullptr},
        {0x80041000, nullptr},  {0x80041001, wmi},      {0x80041099, wmi},
        {0x8004109A, nullptr},  {0x80042000, nullptr},  {0x80042001, wmi},
        {0x80042003, wmi},      {0x80042004, nullptr},  {0x80044000, nullptr},
        {0x80044001, wmi},      {0x80044031, wmi},      {0x80044032, nullptr},
        {0, nullptr},           {1010, nullptr},
    };
    for (const auto& c : cases) {
        const LPCWSTR module = HvBase::MessageModuleName(c.code);
        // Null is replaced by "(none)" because a WString cannot be built from a null pointer, and
        // comparing the raw pointers would compare addresses, not names.
        EXPECT_EQ(WString(c.module ? c.module : TEXT("(none)")),
                  WString(module ? module : TEXT("(none)")))
            << std::hex << c.code;
    }
}

// Codes go to the module of their range or, like 1010, to the system table. The number stands in
// when no text is found and also when cleaning leaves an empty one: 0x06000004 gives "0x06000004
// (100663300)".
TEST_F(MessageTextTest, TextsComeFromTheRangesModuleOrTheSystemTable) {
    const struct {
        DWORD code;
        LPCWSTR text;
    } cases[] = {
        {ERROR_BADKEY, TEXT("Неверный ключ реестра.")},
        {ERROR_SUCCESS, TEXT("Выполнено успешно.")},
        {0x01234567, TEXT("0x01234567 (19088743)")},
        {test::kSettingMissing, TEXT("Параметр продукта отсутствует.")},
        {test::kOnlyEnglish, TEXT("Only in English.")},  // from the second lookup, language 0
        {test::kOnlyRussian, TEXT("Только по-русски.")},
        {test::kNoMessage, TEXT("0x06000004 (100663300)")},
        {test::kTwoLines, TEXT("Строка один.\r\nСтрока два.")},
        // Only a blank goes with an insert marker, and nothing else is trimmed.
        {test::kTabAndBlank, TEXT("Табуляция\t и пробел в конце. ")},
        {test::kExpandsToNothing, TEXT("0x06000006 (100663302)")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WString(c.text), GetErrorText(c.code)) << std::hex << c.code;
}

// As the name table above shows, 0xFFFFFFFF itself would select HvError.dll. The system text for
// ERROR_BADKEY therefore appears only if the last error is put in its place before the module is
// chosen. The second half checks that a last error in the HvError range still reaches that module.
TEST_F(MessageTextTest, FFFFFFFFIsReplacedByTheLastErrorBeforeTheModuleIsChosen) {
    SetLastError(ERROR_BADKEY);
    EXPECT_EQ(WString(TEXT("Неверный ключ реестра.")), GetErrorText(0xFFFFFFFF));
    // Set again because the lookup above may have changed the thread's last error.
    SetLastError(test::kSettingMissing);
    EXPECT_EQ(WString(TEXT("Параметр продукта отсутствует.")), GetErrorText(0xFFFFFFFF));
}

TEST_F(MessageTextTest, AGivenModuleIsTheOnlyPlaceSearched) {
    // Kept in a named object so that the handle stays valid for the lookups below.
    const HvBase::MessageModule module(test::kSettingMissing);
    ASSERT_NE(nullptr, module.Handle()) << "the test's HvError.dll loads";
    // Code 2 has a system text, but the given module lacks it, so the result is the number. A null
    // handle is what selects the system table.
    EXPECT_EQ(WString(TEXT("0x00000002 (2)")),
              HvBase::FormatErrorText(ERROR_FILE_NOT_FOUND, module.Handle()));
    EXPECT_EQ(WString(TEXT("Файл не найден.")),
              HvBase::FormatErrorText(ERROR_FILE_NOT_FOUND, nullptr));
}

// The first lookup, in 0x0419, finds no Russian texts; only language 0 itself,
// not English, reaches the module's German one.
TEST_F(MessageTextTest, TheSecondLookupTakesTheFormattersDefaultLanguage) {
    // Opened as a data file because only its message resources are wanted. The test loads it
    // directly and so must free it itself.
    const HMODULE german =
        LoadLibraryExW(TEXT("HvErrorGerman.dll"), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, german) << GetLastError();
    EXPECT_EQ(WString(TEXT("Nur auf Deutsch.")),
              HvBase::FormatErrorText(test::kOnlyGerman, german));
    FreeLibrary(german);
}

TEST_F(MessageTextTest, InsertsAreFilledFromAnArray) {
    const HvBase::MessageModule module(test::kSettingMissing);
    // The formatter takes inserts as an array of pointer-sized integers, with %1 reading element
    // 0, so the string's address is cast. In the earlier test the same message was asked for
    // without inserts, and its marker vanished together with the space before it.
    const DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(TEXT("Trace"))};
    EXPECT_EQ(WString(TEXT("Параметр продукта Trace отсутствует.")),
              HvBase::FormatErrorText(test::kSettingMissing, module.Handle(), inserts));
}

TEST_F(MessageTextTest, WithoutProductLocaleOrHookTheLanguageIsRussian) {
    WCHAR name[8] = {};
    // On input the length is the buffer's capacity in units, terminator included.
    DWORD length = 8;
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND),
              HvBase::GetProductLocale(HKEY_LOCAL_MACHINE, name, &length));
    // This call works the language out afresh, while GetMessageLanguage keeps the first answer for
    // the rest of the process. Both are checked because they could differ.
    EXPECT_EQ(0x0419u, HvBase::DetermineMessageLanguage());
    EXPECT_EQ(0x0419u, HvBase::GetMessageLanguage());
}

using MessageLanguageDeathTest = MessageTextTest;

// Each case needs its own process because the language stays fixed once a lookup has been made,
// and earlier tests in this process have already made one.
TEST_F(MessageLanguageDeathTest, TheFirstLookupFixesTheLanguage) {
    test::UseFreshProcessesForDeathTests();
    const struct {
        LPCWSTR stored;  // null: no product locale
        LCID language;
        LPCWSTR invalid_key;
        LPCWSTR only_russian;
    } cases[] = {
        {nullptr, 0x0419, TEXT("Неверный ключ реестра."), TEXT("Только по-русски.")},
        // Asked first in 0x0409, the Russian-only text is missed; language 0
        // then takes the module's English texts, which lack it too.
        {TEXT("en-US"), 0x0409, TEXT("Invalid key."), TEXT("0x06000003 (100663299)")},
    };
    for (const auto& c : cases) {
        // Removed before each case so that the row without a locale does not inherit one from
        // elsewhere. The registry has to be ready before the child makes its first lookup.
        test::RemoveProductKey();
        if (c.stored != nullptr) test::SetProductLocale(test::Text(REG_SZ, c.stored));
        // A failed expectation inside the child would not reach the parent, so the child gathers
        // its results in ChildChecks and reports them through its exit code, 0 for success. It
        // looks up two texts, then stores de-DE. The language must stay at the row's value and not
        // become 0x0407.
        EXPECT_EXIT(
            {
                test::ChildChecks checks;
                checks.Equal(c.invalid_key, GetErrorText(ERROR_BADKEY), "1010");
                checks.Equal(c.only_russian, GetErrorText(test::kOnlyRussian), "Russian only");
                test::SetProductLocale(test::Text(REG_SZ, TEXT("de-DE")));
                checks.Equal(c.language, HvBase::GetMessageLanguage(), "language after a change");
                checks.Equal(c.invalid_key, GetErrorText(ERROR_BADKEY), "1010 after a change");
                checks.Exit();
            },
            ::testing::ExitedWithCode(0), "")
            << test::Utf8(c.stored ? c.stored : TEXT("(none)"));
    }
}

}  // namespace
