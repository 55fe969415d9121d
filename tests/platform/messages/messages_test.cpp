// FormatMessageW, message-table modules, Advapi32's late-bound functions,
// locale names and lstrcpynW, as the library uses them: on POSIX the
// emulation, under Wine the real calls, so that the two agree.
#include <gtest/gtest.h>

#include <optional>

#include "tests/support/message_support.h"

// MinGW-w64's winerror.h lacks it.
#ifndef ERROR_NO_WORK_DONE
#define ERROR_NO_WORK_DONE 235L
#endif

namespace {

using HvBase::WString;

// Format passes the address of a pointer as the buffer, so flags given to it must include
// FORMAT_MESSAGE_ALLOCATE_BUFFER. FORMAT_MESSAGE_IGNORE_INSERTS leaves %1 in the text as it stands
// and allows a call without arguments.
constexpr DWORD kSystem =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
// The same choice for a module's table. Tests add FORMAT_MESSAGE_FROM_SYSTEM to search the system
// table as well, or take the ignore flag out to see inserts handled.
constexpr DWORD kModule =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS;

// The formatter's text, or the last-error value when it fails. A failed call
// hands out no buffer: a caller that frees only on success leaks nothing.
struct Formatted {
    // Empty when the call failed, which keeps a failure apart from a text of no length; error is
    // then the last-error value, and otherwise 0.
    std::optional<WString> text;
    DWORD error = 0;
};

// Runs one lookup and turns its outcome into a value, so that tests compare texts or error codes
// without owning a buffer. The text is copied and its block freed here; on failure there is
// nothing to free.
Formatted Format(DWORD flags, HMODULE module, DWORD code, DWORD language,
                 const DWORD_PTR* inserts = nullptr) {
    // A marker to point at before the call: if the call fails, text must still point here or be
    // null, and anything else would be a buffer the caller does not know it has to free.
    WCHAR unset[1] = {};
    WCHAR* text = unset;
    SetLastError(0);
    // With FORMAT_MESSAGE_ARGUMENT_ARRAY the arguments parameter is read as an array of DWORD_PTR
    // in spite of its va_list type, hence the cast. Without inserts it stays null.
    va_list* arguments = reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(inserts));
    const DWORD n = FormatMessageW(flags, module, code, language, reinterpret_cast<LPWSTR>(&text),
                                   0, arguments);
    if (n == 0) {
        EXPECT_TRUE(text == unset || text == nullptr) << "a buffer for a failed call";
        return {std::nullopt, GetLastError()};
    }
    Formatted result{WString(text, n), 0};
    EXPECT_EQ(nullptr, LocalFree(text));
    return result;
}

// Gives each test a reset message state and an open handle to HvError.dll, loaded as a data file.
// The fixture owns the handle and frees it in TearDown.
class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetMessageState();
        module_ = LoadLibraryExW(TEXT("HvError.dll"), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks the handle for null.
        ASSERT_NE(nullptr, module_) << GetLastError();
    }
    void TearDown() override {
        if (module_ != nullptr) {
            EXPECT_TRUE(FreeLibrary(module_));
        }
    }

    HMODULE module_ = nullptr;
};

TEST_F(MessagesTest, SystemTextsInBothLanguages) {
    // Each code is asked for in English, in Russian and with language 0, which has to give the
    // English text.
    const struct {
        DWORD code;
        LPCWSTR english;
        LPCWSTR russian;
    } cases[] = {
        {0, TEXT("Success.\r\n"), TEXT("Выполнено успешно.\r\n")},
        {2, TEXT("File not found.\r\n"), TEXT("Файл не найден.\r\n")},
        {3, TEXT("Path not found.\r\n"), TEXT("Путь не найден.\r\n")},
        {5, TEXT("Access denied.\r\n"), TEXT("Доступ запрещён.\r\n")},
        {6, TEXT("Invalid handle.\r\n"), TEXT("Неверный дескриптор.\r\n")},
        {8, TEXT("Not enough memory.\r\n"),
         TEXT("Недостаточно памяти для выполнения команды.\r\n")},
        {13, TEXT("Invalid data.\r\n"), TEXT("Неверные данные.\r\n")},
        {87, TEXT("Invalid parameter.\r\n"), TEXT("Неверный параметр.\r\n")},
        {122, TEXT("Insufficient buffer.\r\n"), TEXT("Недостаточный объём буфера.\r\n")},
        {127, TEXT("Procedure not found.\r\n"), TEXT("Процедура не найдена.\r\n")},
        {234, TEXT("More data available.\r\n"), TEXT("Имеются дополнительные данные.\r\n")},
        {1009, TEXT("Registry corrupt.\r\n"), TEXT("База данных реестра повреждена.\r\n")},
        {1010, TEXT("Invalid key.\r\n"), TEXT("Неверный ключ реестра.\r\n")},
        {1018, TEXT("Key deleted.\r\n"), TEXT("Раздел удалён.\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(WString(c.english), Format(kSystem, nullptr, c.code, 0x0409).text);
        EXPECT_EQ(WString(c.russian), Format(kSystem, nullptr, c.code, 0x0419).text);
        EXPECT_EQ(WString(c.english), Format(kSystem, nullptr, c.code, 0).text) << "the default";
    }
}

TEST_F(MessagesTest, LookupsThatFindNoMessage) {
    // The rows separate a missing message from a missing language. The module has Russian texts,
    // so an English-only message asked for in Russian gives ERROR_MR_MID_NOT_FOUND; it has no
    // German at all, so 0x0407 gives ERROR_RESOURCE_LANG_NOT_FOUND. Language 0 does not go on to
    // Russian for a message that English lacks. A text that expands to nothing is also a failure,
    // with an error of its own.
    const struct {
        const char* what;
        DWORD flags;
        bool in_module;
        DWORD code;
        DWORD language;
        DWORD error;
    } cases[] = {
        {"unknown system code", kSystem, false, 0x01234567, 0x0409, ERROR_MR_MID_NOT_FOUND},
        {"unknown system code, Russian", kSystem, false, 0x01234567, 0x0419,
         ERROR_MR_MID_NOT_FOUND},
        {"unknown system code, default", kSystem, false, 0x01234567, 0, ERROR_MR_MID_NOT_FOUND},
        {"English only, asked in Russian", kModule, true, test::kOnlyEnglish, 0x0419,
         ERROR_MR_MID_NOT_FOUND},
        {"Russian only, default order", kModule, true, test::kOnlyRussian, 0,
         ERROR_MR_MID_NOT_FOUND},
        {"not in the module", kModule, true, test::kNoMessage, 0x0409, ERROR_MR_MID_NOT_FOUND},
        {"a language the module lacks", kModule, true, test::kSettingMissing, 0x0407,
         ERROR_RESOURCE_LANG_NOT_FOUND},
        {"a system code, module only", kModule, true, ERROR_FILE_NOT_FOUND, 0x0409,
         ERROR_MR_MID_NOT_FOUND},
        {"inserts neither ignored nor given", kModule & ~DWORD{FORMAT_MESSAGE_IGNORE_INSERTS}, true,
         test::kSettingMissing, 0x0409, ERROR_INVALID_PARAMETER},
        {"expands to nothing", kModule, true, test::kExpandsToNothing, 0x0409, ERROR_NO_WORK_DONE},
        {"expands to nothing, default order", kModule, true, test::kExpandsToNothing, 0,
         ERROR_NO_WORK_DONE},
    };
    for (const auto& c : cases) {
        // The system rows pass a null module, as their flags do not ask for one.
        const Formatted result =
            Format(c.flags, c.in_module ? module_ : nullptr, c.code, c.language);
        EXPECT_FALSE(result.text.has_value()) << c.what;
        EXPECT_EQ(c.error, result.error) << c.what;
    }
}

TEST_F(MessagesTest, AnEmptyExpansionInTheCallersBufferFailsToo) {
    // The marks show how far the call writes: the terminator replaces the first one, and the other
    // two must survive.
    WCHAR buffer[4] = {TEXT('#'), TEXT('#'), TEXT('#'), 0};
    SetLastError(0);
    EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 module_, test::kExpandsToNothing, 0x0409, buffer, 4, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_WORK_DONE), GetLastError());
    // The length is given because the expected text starts with a NUL; built without it, the
    // string would be empty and the marks would not be compared.
    EXPECT_EQ(WString(TEXT("\0##"), 3), WString(buffer, 3)) << "the empty text is written";
}

TEST_F(MessagesTest, ModuleTexts) {
    // %1 stays in the expected texts because kModule ignores inserts. The last rows check that an
    // inner line break, a tab and a blank before the line end come through unchanged.
    const struct {
        DWORD code;
        DWORD language;
        LPCWSTR text;
    } cases[] = {
        {test::kSettingMissing, 0x0409, TEXT("Product setting %1 is missing.\r\n")},
        {test::kSettingMissing, 0x0419, TEXT("Параметр продукта %1 отсутствует.\r\n")},
        {test::kSettingMissing, 0, TEXT("Product setting %1 is missing.\r\n")},
        {test::kOnlyEnglish, 0, TEXT("Only in English.\r\n")},
        {test::kOnlyRussian, 0x0419, TEXT("Только по-русски.\r\n")},
        {test::kTwoLines, 0x0409, TEXT("Line one.\r\nLine two.\r\n")},
        {test::kTabAndBlank, 0x0419, TEXT("Табуляция\t%1 и пробел в конце. \r\n")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WString(c.text), Format(kModule, module_, c.code, c.language).text)
            << std::hex << c.code << " " << c.language;
}

// Language 0 takes the module's first language when it has neither the
// neutral one nor the user's default.
TEST(MessageModuleLanguagesTest, ADefaultLookupFindsTheOnlyLanguageOfAModule) {
    // This test does not use the MessagesTest fixture, so it resets the state and frees its module
    // itself.
    test::ResetMessageState();
    const HMODULE german =
        LoadLibraryExW(TEXT("HvErrorGerman.dll"), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, german) << GetLastError();
    EXPECT_EQ(WString(TEXT("Nur auf Deutsch.\r\n")),
              Format(kModule, german, test::kOnlyGerman, 0).text);
    // A language asked for by number gets no such fallback: English and Russian both fail,
    // although language 0 has just found the German text.
    for (DWORD language : {0x0409u, 0x0419u}) {
        const Formatted asked = Format(kModule, german, test::kOnlyGerman, language);
        EXPECT_FALSE(asked.text.has_value()) << language;
        EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND), asked.error) << language;
    }
    EXPECT_TRUE(FreeLibrary(german));
}

TEST_F(MessagesTest, InsertsFromAnArrayAndTheSystemTableAfterTheModule) {
    // An insert travels as the pointer value of its string, so the string must outlive the call; a
    // literal does.
    const DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(TEXT("Trace"))};
    // The ignore flag is left out here, so %1 is replaced by the first array element, "Trace".
    const DWORD with_inserts = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                               FORMAT_MESSAGE_ARGUMENT_ARRAY;
    EXPECT_EQ(WString(TEXT("Product setting Trace is missing.\r\n")),
              Format(with_inserts, module_, test::kSettingMissing, 0x0409, inserts).text);
    // The module does not have code 2, so the search goes on to the system table. Without
    // FORMAT_MESSAGE_FROM_SYSTEM the same lookup fails, as LookupsThatFindNoMessage checks.
    EXPECT_EQ(
        WString(TEXT("File not found.\r\n")),
        Format(kModule | FORMAT_MESSAGE_FROM_SYSTEM, module_, ERROR_FILE_NOT_FOUND, 0x0409).text);
}

TEST_F(MessagesTest, ModulesThatAreNotThereDoNotLoad) {
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryExW(TEXT("NoSuchModule.dll"), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    // The two loaders report the same missing file differently: ERROR_FILE_NOT_FOUND when loading
    // as a data file, ERROR_MOD_NOT_FOUND from LoadLibraryW. Code that tests for one cannot rely
    // on the other.
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryW(TEXT("NoSuchModule.dll")));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
}

TEST(Advapi32Test, GivesTheRegistryFunctionsByName) {
    test::ResetTestRegistry();
    // Writing a value makes sure the scratch key exists, because RegOpenKeyExW opens keys but does
    // not create them.
    test::WriteValue(HKEY_CURRENT_USER, test::kScratch, TEXT("Value"), test::Dword(1));
    const HMODULE advapi32 = LoadLibraryW(TEXT("Advapi32.dll"));
    ASSERT_NE(nullptr, advapi32);
    using OpenFn = decltype(&RegOpenKeyExW);
    using CloseFn = decltype(&RegCloseKey);
    // GetProcAddress returns a generic function pointer. Going through void* keeps compilers from
    // warning about a cast between unlike function types, and OpenFn takes the signature from the
    // header's own declaration.
    const auto open = reinterpret_cast<OpenFn>(
        reinterpret_cast<void*>(GetProcAddress(advapi32, "RegOpenKeyExW")));
    const auto close =
        reinterpret_cast<CloseFn>(reinterpret_cast<void*>(GetProcAddress(advapi32, "RegCloseKey")));
    ASSERT_TRUE(open && close);
    EXPECT_NE(nullptr, GetProcAddress(advapi32, "RegQueryValueExW"));
    HKEY key = nullptr;
    // The key is opened and closed through the looked-up pointers, so the test shows that they
    // work and not just that they are not null.
    ASSERT_EQ(ERROR_SUCCESS, open(HKEY_CURRENT_USER, test::kScratch, 0, KEY_READ, &key));
    EXPECT_EQ(ERROR_SUCCESS, close(key));
    SetLastError(0);
    EXPECT_EQ(nullptr, GetProcAddress(advapi32, "NoSuchFunction"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
    // Leaves no scratch value behind for tests that run later in the same process.
    test::ResetTestRegistry();
}

TEST(ExecutableTest, ThisProgramExportsNoHook) {
    const HMODULE executable = GetModuleHandleW(nullptr);
    ASSERT_NE(nullptr, executable);
    SetLastError(0);
    // A program that does not export this name must give null with ERROR_PROC_NOT_FOUND, so that a
    // caller can tell an absent hook from a failed module lookup.
    EXPECT_EQ(nullptr, GetProcAddress(executable, "StandaloneProductLocale"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
}

TEST(LocaleNameToLcidTest, CommonNames) {
    // An identifier here is the sublanguage shifted left by ten bits, plus the primary language:
    // en-GB is 2 << 10 | 0x09 = 0x0809. The rows also show that case is ignored and that a bare
    // "en" or "ru" gives the same value as en-US or ru-RU.
    const struct {
        LPCWSTR name;
        LCID lcid;
    } cases[] = {
        {TEXT("en-US"), 0x0409}, {TEXT("ru-RU"), 0x0419}, {TEXT("EN-us"), 0x0409},
        {TEXT("de-DE"), 0x0407}, {TEXT("en-GB"), 0x0809}, {TEXT("uk-UA"), 0x0422},
        {TEXT("fr-FR"), 0x040C}, {TEXT("es-ES"), 0x0C0A}, {TEXT("zh-CN"), 0x0804},
        {TEXT("ja-JP"), 0x0411}, {TEXT("kk-KZ"), 0x043F}, {TEXT("en"), 0x0409},
        {TEXT("ru"), 0x0419},    {TEXT(""), 0x007F},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.lcid, LocaleNameToLCID(c.name, 0)) << test::Utf8(c.name);
    // A name must match as a whole: "english" is not accepted for starting with "en". Zero is the
    // failure value, with the reason in the last error.
    for (LPCWSTR unknown : {TEXT("english"), TEXT("xx-XX")}) {
        SetLastError(0);
        EXPECT_EQ(0u, LocaleNameToLCID(unknown, 0)) << test::Utf8(unknown);
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    }
}

TEST(LstrcpynTest, CopiesAtMostOneLessThanTheCapacityAndATerminator) {
    // Capacity counts the terminator: 3 copies "ab" and a NUL, 1 writes just the NUL, and 0 writes
    // nothing. With 8 the six letters and the NUL take seven units and the eighth keeps its mark,
    // so the rest of the buffer is not padded.
    const struct {
        int capacity;
        LPCWSTR buffer;  // of eight units, '#' where nothing was written
    } cases[] = {
        {0, TEXT("########")},  {1, TEXT("\0#######")}, {3, TEXT("ab\0#####")},
        {6, TEXT("abcde\0##")}, {8, TEXT("abcdef\0#")},
    };
    for (const auto& c : cases) {
        WCHAR buffer[8];
        for (WCHAR& unit : buffer) unit = TEXT('#');
        // The destination is returned in every row, including the one with capacity 0.
        EXPECT_EQ(buffer, lstrcpynW(buffer, TEXT("abcdef"), c.capacity));
        // All eight units are compared by length, since a comparison that stopped at the NUL would
        // miss writes behind it.
        EXPECT_EQ(WString(c.buffer, 8), WString(buffer, 8)) << c.capacity;
    }
}

}  // namespace
