// The emulation's message tables and modules where it differs from a full
// Windows or is steered by tests. POSIX only: it uses the test controls
// (registered modules, counts, faults) and the emulation's two-language table.
#include <gtest/gtest.h>

#include "tests/support/message_support.h"

namespace {

// Resetting on both sides matters because added texts, registered modules and faults live in state
// shared by the whole process: SetUp drops what an earlier test left, and TearDown keeps a fault
// such as a failing LoadLibraryW from reaching the next suite.
class MessagesControlsTest : public ::testing::Test {
protected:
    void SetUp() override { emu::Reset(); }
    void TearDown() override { emu::Reset(); }
};

// Reduces a lookup to its error code: a found text is freed at once and reported as ERROR_SUCCESS.
// The last error is cleared before the call, so a code left by an earlier call cannot be taken for
// this one's.
DWORD FormatError(DWORD flags, HMODULE module, DWORD code, DWORD language) {
    WCHAR* text = nullptr;
    SetLastError(0);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
    // which is why &text is cast to a string type.
    if (FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                       module, code, language, reinterpret_cast<LPWSTR>(&text), 0, nullptr) != 0) {
        LocalFree(text);
        return ERROR_SUCCESS;
    }
    return GetLastError();
}

TEST_F(MessagesControlsTest, OnlyEnglishAndRussianSystemTextsAreInstalled) {
    // The code exists in the table, so the error is about the language: German (0x0407) has no
    // system texts, while Russian (0x0419) does.
    EXPECT_EQ(static_cast<DWORD>(ERROR_MUI_FILE_NOT_FOUND),
              FormatError(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_BADKEY, 0x0407));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              FormatError(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_BADKEY, 0x0419));
}

TEST_F(MessagesControlsTest, AddedSystemTextsComeFirstAndGoAtReset) {
    // The three entries cover a new code, a replacement in one language of a code the table
    // already has, and a new code in a language that is not installed.
    emu::AddSystemMessages({{0x06000001, 0x0419, u"Добавлен.\r\n"},
                            {ERROR_BADKEY, 0x0409, u"Replaced.\r\n"},
                            {0x06000001, 0x0407, u"Hinzugefügt.\r\n"}});
    const auto text = [](DWORD code, DWORD language) {
        WCHAR* buffer = nullptr;
        const DWORD n =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, language, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
        // The text is copied by its length before the buffer is freed. On failure n is 0 and the
        // empty literal stands in for a buffer that was not set.
        std::u16string result(n != 0 ? buffer : u"", n);
        LocalFree(buffer);
        return result;
    };
    EXPECT_EQ(u"Добавлен.\r\n", text(0x06000001, 0x0419));
    // Language 0 reaches the replacement because it was added as English; the Russian text of the
    // same code, checked next, is untouched.
    EXPECT_EQ(u"Replaced.\r\n", text(ERROR_BADKEY, 0));
    EXPECT_EQ(u"Неверный ключ реестра.\r\n", text(ERROR_BADKEY, 0x0419));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MUI_FILE_NOT_FOUND),
              FormatError(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x06000001, 0x0407))
        << "German is still not installed";
    emu::Reset();
    // Russian is installed, so once the added entry is gone the error names the missing message
    // and not the missing language.
    EXPECT_EQ(static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND),
              FormatError(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x06000001, 0x0419));
    EXPECT_EQ(u"Invalid key.\r\n", text(ERROR_BADKEY, 0));
}

TEST_F(MessagesControlsTest, ModulesWithoutMessageTables) {
    emu::RegisterMessageModule(u"Empty.dll", {});
    const HMODULE empty = LoadLibraryExW(TEXT("empty.DLL"), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, empty) << "names compare case-insensitively";
    // A registered module with no messages and the executable itself fail with different codes:
    // the resource type is missing in the first, the resource data in the second.
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND),
              FormatError(FORMAT_MESSAGE_FROM_HMODULE, empty, 1, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND),
              FormatError(FORMAT_MESSAGE_FROM_HMODULE, GetModuleHandleW(nullptr), 1, 0));
    EXPECT_TRUE(FreeLibrary(empty));
}

TEST_F(MessagesControlsTest, DataModulesAndFormatterBuffersAreCounted) {
    emu::RegisterMessageModule(u"wbem\\wmiutils.dll", {{0x80041001, 0x0409, u"WMI.\r\n"}});
    // The count is taken as a baseline, so the checks below hold whatever blocks are already
    // allocated.
    const size_t blocks = emu::LocalBlockCount();
    const HMODULE first =
        LoadLibraryExW(TEXT("wbem\\wmiutils.dll"), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const HMODULE second =
        LoadLibraryExW(TEXT("wbem\\wmiutils.dll"), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second) << "each load has its own handle";
    EXPECT_EQ(2u, emu::DataModuleCount());

    WCHAR* text = nullptr;
    ASSERT_NE(0u,
              FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             first, 0x80041001, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr));
    EXPECT_EQ(blocks + 1, emu::LocalBlockCount());
    // LocalFree returns null on success, and the count must then fall back to the baseline.
    EXPECT_EQ(nullptr, LocalFree(text));
    EXPECT_EQ(blocks, emu::LocalBlockCount());

    SetLastError(0);
    EXPECT_EQ(nullptr, GetProcAddress(first, "DllMain")) << "a data file has no exports";
    // A data module answers with ERROR_MOD_NOT_FOUND, unlike a loaded library or the executable,
    // which report ERROR_PROC_NOT_FOUND for an unknown name.
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
    EXPECT_TRUE(FreeLibrary(first));
    // The first free ends this handle, so a second one is refused, while the other handle to the
    // same module can still be freed.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(0u, emu::DataModuleCount());
}

TEST_F(MessagesControlsTest, FaultsRemoveAdvapi32OrOneOfItsFunctions) {
    // The last argument limits the fault to one function name; RegOpenKeyExW is still found below.
    emu::FailCall("GetProcAddress", ERROR_PROC_NOT_FOUND, 0, u"RegCloseKey");
    const HMODULE advapi32 = LoadLibraryW(TEXT("advapi32"));
    ASSERT_NE(nullptr, advapi32) << "found without its extension, in any case";
    EXPECT_EQ(nullptr, GetProcAddress(advapi32, "RegCloseKey"));
    EXPECT_NE(nullptr, GetProcAddress(advapi32, "RegOpenKeyExW"));
    // This fault is set after the first load, which has to succeed to give the handle used above.
    emu::FailCall("LoadLibraryW", ERROR_MOD_NOT_FOUND, 0, u"Advapi32.dll");
    EXPECT_EQ(nullptr, LoadLibraryW(TEXT("Advapi32.dll")));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
}

TEST_F(MessagesControlsTest, TheExecutableExportsOnlyItsOwnSymbols) {
    SetLastError(0);
    // The lookup must stay within the executable: a search through everything loaded in the
    // process could find the linked function.
    EXPECT_EQ(nullptr, GetProcAddress(GetModuleHandleW(nullptr), "RegOpenKeyExW"))
        << "a function of a library the program links is not the program's export";
    EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
}

}  // namespace
