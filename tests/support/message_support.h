// Message-text helpers for tests on both builds: the test build of the
// product's message module "HvError.dll", the product key that holds the
// product locale, and the end of a death test's child process, which is how
// tests look at a process's first lookup.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/wstring.h"
#include "tests/support/registry_support.h"

namespace test {

// The codes of the test build of "HvError.dll". On Windows it is compiled from
// tests/windows/hverror.mc and lies beside the test programs; on POSIX
// RegisterHvErrorModule gives the emulation the same texts (and those of
// "HvErrorGerman.dll"). The Windows run compares them with the real
// formatter's, so the two must stay in step.
constexpr DWORD kSettingMissing = 0x06000001;  // both languages, with an insert
constexpr DWORD kOnlyEnglish = 0x06000002;
constexpr DWORD kOnlyRussian = 0x06000003;
constexpr DWORD kNoMessage = 0x06000004;  // in neither language
constexpr DWORD kTwoLines = 0x06000005;
constexpr DWORD kExpandsToNothing = 0x06000006;  // "%0..." in both languages
constexpr DWORD kTabAndBlank = 0x06000007;       // a tab before %1, a blank at the end
// The only code of "HvErrorGerman.dll" (tests/windows/hverror_german.mc),
// whose only texts are German.
constexpr DWORD kOnlyGerman = 0x06000008;

inline void RegisterHvErrorModule() {
#if !defined(_WIN32)
    emu::RegisterMessageModule(
        u"HvError.dll", {
                            {kSettingMissing, 0x0409, u"Product setting %1 is missing.\r\n"},
                            {kSettingMissing, 0x0419, u"Параметр продукта %1 отсутствует.\r\n"},
                            {kOnlyEnglish, 0x0409, u"Only in English.\r\n"},
                            {kOnlyRussian, 0x0419, u"Только по-русски.\r\n"},
                            {kTwoLines, 0x0409, u"Line one.\r\nLine two.\r\n"},
                            {kTwoLines, 0x0419, u"Строка один.\r\nСтрока два.\r\n"},
                            {kExpandsToNothing, 0x0409, u"%0Never shown.\r\n"},
                            {kExpandsToNothing, 0x0419, u"%0Не показывается.\r\n"},
                            {kTabAndBlank, 0x0409, u"Tab\t%1 and a blank at the end. \r\n"},
                            {kTabAndBlank, 0x0419, u"Табуляция\t%1 и пробел в конце. \r\n"},
                        });
    emu::RegisterMessageModule(u"HvErrorGerman.dll",
                               {{kOnlyGerman, 0x0407, u"Nur auf Deutsch.\r\n"}});
#endif
}

constexpr WCHAR kProductKey[] = TEXT("SOFTWARE\\Tarnwick\\Halvane");
constexpr WCHAR kProductLocale[] = TEXT("ProductLocale");

// The product key is read in the 64-bit view.
inline void SetProductLocale(const StoredValue& value) {
    WriteValue(HKEY_LOCAL_MACHINE, kProductKey, kProductLocale, value, KEY_WOW64_64KEY);
}

inline void CreateProductKeyWithoutValue() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) == ERROR_SUCCESS)
        RegCloseKey(key);
}

inline void RemoveProductKey() {
    DeleteTree(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\Tarnwick"), KEY_WOW64_64KEY);
}

// A fresh registry without a product key, and the test's message module.
inline void ResetMessageState() {
    ResetTestRegistry();
    RemoveProductKey();
    RegisterHvErrorModule();
}

// Exactly these units as the stored bytes, no terminator added.
inline StoredValue Units(DWORD type, const WString& units) {
    StoredValue v{type, std::vector<BYTE>(units.size() * sizeof(WCHAR))};
    std::memcpy(v.data.data(), units.data(), v.data.size());
    return v;
}

// UTF-8 of UTF-16 text (surrogate pairs are not joined), for failure output.
inline std::string Utf8(const WString& text) {
    std::string out;
    for (WCHAR unit : text) {
        const auto c = static_cast<unsigned>(unit) & 0xFFFF;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Checks made inside a death test's child process, where gtest assertions do
// not reach the parent: the child ends with status 0 when all held, otherwise
// with status 1 and the failed checks on stderr.
class ChildChecks {
public:
    void Equal(const WString& expected, const WString& actual, const char* what) {
        if (expected != actual)
            failures_ += std::string(what) + ": \"" + Utf8(actual) + "\", expected \"" +
                         Utf8(expected) + "\"\n";
    }
    void Equal(DWORD expected, DWORD actual, const char* what) {
        if (expected != actual)
            failures_ += std::string(what) + ": " + std::to_string(actual) + ", expected " +
                         std::to_string(expected) + "\n";
    }
    [[noreturn]] void Exit() const {
        std::fputs(failures_.c_str(), stderr);
        std::fflush(stderr);
        std::exit(failures_.empty() ? 0 : 1);
    }

private:
    std::string failures_;
};

// Death tests here start a fresh process that runs the test again up to the
// check, so that nothing the parent cached reaches the child.
inline void UseFreshProcessesForDeathTests() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

}  // namespace test
