// The product locale and the language it gives: the registry value, its
// malformed forms, and the host hook, which this program really exports
// (dllexport on Windows, an exported dynamic symbol on POSIX).
#include "base/error/product_locale.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/error/late_bound_key.h"
#include "base/error/message_text.h"
#include "tests/support/message_support.h"

#if !defined(_WIN32)
#include "testing.h"
#endif

#if defined(_WIN32)
// The hook is looked up by name in the running program, so it has to be in the program's export
// table.
#define TEST_EXPORT __declspec(dllexport)
#else
// Keeps the symbol visible to the dynamic loader even when the build hides symbols by default.
#define TEST_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// What the hook does: writes `name` (its units as given, a terminator only if
// it holds one) and returns `result`.
struct Hook {
    // By default the hook answers as if it did not exist. GetProductLocale turns this code into
    // ERROR_FILE_NOT_FOUND, as the "hook 127" row shows.
    DWORD result = ERROR_PROC_NOT_FOUND;
    HvBase::WString name;
    int calls = 0;
    // The length passed in by the most recent call.
    DWORD capacity = 0;
};
// Global because the hook's signature has no room for a context argument, so the tests set its
// answer and read its call count here.
Hook g_hook;

}  // namespace

// C linkage keeps the exported name unmangled, as the lookup by name requires.
extern "C" TEST_EXPORT DWORD StandaloneProductLocale(LPWSTR buffer, DWORD* length) {
    ++g_hook.calls;
    g_hook.capacity = *length;
    // Writes no more than the capacity and adds no terminator. "en-US-XX" is eight units, so it
    // fills a buffer of eight and leaves it unterminated.
    for (size_t i = 0; i < g_hook.name.size() && i < *length; ++i) buffer[i] = g_hook.name[i];
    return g_hook.result;
}

namespace {

using HvBase::WString;
using test::StoredValue;

class ProductLocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetMessageState();
        g_hook = Hook{};
    }
    void TearDown() override { test::ResetTestRegistry(); }

    // Replaces the whole state, so the call count restarts at 0 and the tests count from their
    // latest Answer.
    void Answer(DWORD result, const WString& name) {
        g_hook = Hook{};
        g_hook.result = result;
        g_hook.name = name;
    }
};

TEST_F(ProductLocaleTest, TheHookIsARealExportOfThisProgram) {
    // A null module name means the running program. The address must be that of the function
    // above, or the tests would be steering a hook that is not the one found.
    const FARPROC found = GetProcAddress(GetModuleHandleW(nullptr), "StandaloneProductLocale");
    EXPECT_EQ(reinterpret_cast<void*>(&StandaloneProductLocale), reinterpret_cast<void*>(found));
}

enum class Stored { NoKey, KeyOnly, Value };

struct LocaleCase {
    const char* what;
    Stored stored;
    StoredValue value;
    DWORD hook_result;
    WString hook_name;
    DWORD code;
    // Used only when the expected code is 0; rows that fail leave it null.
    LPCWSTR name;  // on 0
    LCID language;
    // Calls expected for one lookup; the test makes two.
    int hook_calls;
};

const WString kEnUs = TEXT("en-US");
const WString kEnGb = TEXT("en-GB");
// Built from a count and a character, because a literal holding only a NUL would give an empty
// string. It is appended to names that the hook must terminate.
const WString kWithNul(1, WCHAR{0});
const WString kNoName;
const StoredValue kNoValue;

TEST_F(ProductLocaleTest, TheLocaleComesFromTheRegistryOrTheHook) {
    const DWORD ok = ERROR_SUCCESS;
    const DWORD invalid = ERROR_INVALID_DATA;
    // A valid name is five characters and a terminator, six units. "english" and the 16-unit
    // string are read but rejected; 17 units do not fit the 16-unit read buffer and give
    // ERROR_MORE_DATA. "xx-XX" has the right form, so it is returned, yet its language falls back
    // to 0x0419. The hook is asked only when the key or value is absent: a malformed value is an
    // error even with a hook ready to answer.
    const LocaleCase cases[] = {
        {"en-US", Stored::Value, test::Text(REG_SZ, kEnUs), ok, kEnGb + kWithNul, ok, TEXT("en-US"),
         0x0409, 0},
        {"expandable de-DE", Stored::Value, test::Text(REG_EXPAND_SZ, TEXT("de-DE")), 0, kNoName,
         ok, TEXT("de-DE"), 0x0407, 0},
        {"english", Stored::Value, test::Text(REG_SZ, TEXT("english")), 0, kNoName, invalid,
         nullptr, 0x0419, 0},
        {"a DWORD", Stored::Value, test::Dword(0x0409), 0, kNoName, invalid, nullptr, 0x0419, 0},
        {"en-US stored as binary", Stored::Value, test::Text(REG_BINARY, kEnUs), ok,
         kEnGb + kWithNul, invalid, nullptr, 0x0419, 0},
        {"17 units", Stored::Value, test::Text(REG_SZ, TEXT("abcdefghijklmnop")), ok,
         kEnUs + kWithNul, ERROR_MORE_DATA, nullptr, 0x0419, 0},
        {"16 units", Stored::Value, test::Text(REG_SZ, TEXT("abcdefghijklmno")), 0, kNoName,
         invalid, nullptr, 0x0419, 0},
        {"unknown name", Stored::Value, test::Text(REG_SZ, TEXT("xx-XX")), 0, kNoName, ok,
         TEXT("xx-XX"), 0x0419, 0},
        {"no key, hook", Stored::NoKey, kNoValue, ok, kEnGb + kWithNul, ok, TEXT("en-GB"), 0x0809,
         1},
        {"no value, hook", Stored::KeyOnly, kNoValue, ok, kEnUs + kWithNul, ok, TEXT("en-US"),
         0x0409, 1},
        {"hook 127", Stored::NoKey, kNoValue, ERROR_PROC_NOT_FOUND, kNoName, ERROR_FILE_NOT_FOUND,
         nullptr, 0x0419, 1},
        {"hook 5", Stored::NoKey, kNoValue, ERROR_ACCESS_DENIED, kNoName, ERROR_ACCESS_DENIED,
         nullptr, 0x0419, 1},
        {"hook leaves no terminator", Stored::NoKey, kNoValue, ok, TEXT("en-US-XX"), invalid,
         nullptr, 0x0419, 1},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored state lasts from one row to the next, so each row starts by clearing the key and
        // then adds only what it needs.
        test::RemoveProductKey();
        if (c.stored == Stored::KeyOnly) test::CreateProductKeyWithoutValue();
        if (c.stored == Stored::Value) test::SetProductLocale(c.value);
        Answer(c.hook_result, c.hook_name);

        WCHAR name[8] = {};
        DWORD length = 8;
        EXPECT_EQ(c.code, HvBase::GetProductLocale(HKEY_LOCAL_MACHINE, name, &length));
        if (c.code == ERROR_SUCCESS) {
            EXPECT_EQ(WString(c.name), WString(name));
            if (c.hook_calls == 0) {
                EXPECT_EQ(6u, length) << "the registry's name and terminator";
            }
        }
        // Works the language out afresh each time. The cached GetMessageLanguage would keep the
        // first row's answer for all the others.
        EXPECT_EQ(c.language, HvBase::DetermineMessageLanguage());
        EXPECT_EQ(2 * c.hook_calls, g_hook.calls) << "once for each of the two lookups";
        if (c.hook_calls != 0) {
            // The capacity recorded is that of the last call, so this shows that the language
            // lookup also offers the hook eight units.
            EXPECT_EQ(8u, g_hook.capacity);
        }
    }
}

TEST_F(ProductLocaleTest, NullArgumentsAreRejected) {
    Answer(ERROR_SUCCESS, kEnUs + kWithNul);
    WCHAR name[8] = {};
    DWORD length = 8;
    // Both functions share one signature and must reject null in the same way.
    for (auto read : {&HvBase::GetProductLocale, &HvBase::ReadProductLocale}) {
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER),
                  read(HKEY_LOCAL_MACHINE, nullptr, &length));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER),
                  read(HKEY_LOCAL_MACHINE, name, nullptr));
    }
    // The hook was ready with a valid answer, so a count of 0 shows that the arguments are checked
    // before it is asked.
    EXPECT_EQ(0, g_hook.calls);
}

TEST_F(ProductLocaleTest, AShortBufferGetsTheLengthNeeded) {
    test::SetProductLocale(test::Text(REG_SZ, kEnUs));
    // The marks make any write visible, and the final 0 keeps the buffer readable as a string.
    // Five units are one too few for "en-US" and its terminator.
    WCHAR name[8] = {'#', '#', '#', '#', '#', '#', '#', 0};
    DWORD length = 5;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER),
              HvBase::ReadProductLocale(HKEY_LOCAL_MACHINE, name, &length));
    EXPECT_EQ(6u, length);
    EXPECT_EQ(WString(TEXT("#######")), WString(name)) << "the buffer is left alone";
    // Reuses the length of 6 that the failed call stored, the usual way of asking for the size and
    // then calling again.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              HvBase::ReadProductLocale(HKEY_LOCAL_MACHINE, name, &length));
    EXPECT_EQ(WString(TEXT("en-US")), WString(name));
    EXPECT_EQ(6u, length);
}

TEST_F(ProductLocaleTest, AFailedStringQueryLeavesTheLengthAt0) {
    test::SetProductLocale(test::Text(REG_SZ, TEXT("abcdefghijklmnop")));
    // Holds the same text as a valid locale, so only its type can cause the rejection below.
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kProductKey, TEXT("Binary"),
                     test::Text(REG_BINARY, kEnUs), KEY_WOW64_64KEY);
    HvBase::LateBoundKey key;
    // Opened in the same 64-bit view that the value above was written to.
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              key.Open(HKEY_LOCAL_MACHINE, test::kProductKey, 0, KEY_READ | KEY_WOW64_64KEY));
    const struct {
        LPCWSTR name;
        DWORD code;
    } cases[] = {
        {test::kProductLocale, ERROR_MORE_DATA},  // 17 units in a buffer of 16
        {TEXT("Missing"), ERROR_FILE_NOT_FOUND},
        {TEXT("Binary"), ERROR_INVALID_DATA},
    };
    for (const auto& c : cases) {
        WCHAR buffer[16] = {};
        // Set anew for each name because a failed query leaves it at 0.
        DWORD length = 16;
        EXPECT_EQ(c.code, key.QueryString(c.name, buffer, &length)) << test::Utf8(c.name);
        EXPECT_EQ(0u, length) << test::Utf8(c.name);
    }
}

TEST_F(ProductLocaleTest, ReadProductLocaleReadsTheRegistryOnly) {
    // The hook is ready to succeed, so both the error below and the count of 0 show that it was
    // not consulted.
    Answer(ERROR_SUCCESS, kEnUs + kWithNul);
    WCHAR name[8] = {};
    DWORD length = 8;
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND),
              HvBase::ReadProductLocale(HKEY_LOCAL_MACHINE, name, &length));
    EXPECT_EQ(0, g_hook.calls);
}

#if !defined(_WIN32)
// Only the emulation records the access a caller asks for.
TEST_F(ProductLocaleTest, TheProductKeyIsOpenedToReadInThe64BitView) {
    test::SetProductLocale(test::Text(REG_SZ, kEnUs));
    WCHAR name[8] = {};
    DWORD length = 8;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              HvBase::ReadProductLocale(HKEY_LOCAL_MACHINE, name, &length));
    const std::vector<emu::RegistryCall> calls = emu::RegistryCalls();
    ASSERT_FALSE(calls.empty());
    // Writing the value above may be recorded as well, so only the last call, the open made by the
    // read, is examined.
    EXPECT_EQ("RegOpenKeyExW", calls.back().call);
    EXPECT_EQ(std::u16string(test::kProductKey), calls.back().name);
    EXPECT_EQ(static_cast<REGSAM>(KEY_READ | KEY_WOW64_64KEY), calls.back().access);
}

// Only the emulation can make the open fail with a missing path while the key exists.
TEST_F(ProductLocaleTest, AMissingPathAsksTheHookAsAMissingKeyDoes) {
    test::SetProductLocale(test::Text(REG_SZ, kEnUs));
    // The registry and the hook hold different names, so the result shows which of them answered.
    Answer(ERROR_SUCCESS, kEnGb + kWithNul);
    emu::FailCall("RegOpenKeyExW", ERROR_PATH_NOT_FOUND);
    WCHAR name[8] = {};
    DWORD length = 8;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              HvBase::GetProductLocale(HKEY_LOCAL_MACHINE, name, &length));
    EXPECT_EQ(kEnGb, WString(name));
    EXPECT_EQ(1, g_hook.calls);
    // The first fault is cleared before the next is set, so that the second open fails only with
    // ERROR_ACCESS_DENIED.
    emu::ClearFaults();
    emu::FailCall("RegOpenKeyExW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED),
              HvBase::GetProductLocale(HKEY_LOCAL_MACHINE, name, &length));
    EXPECT_EQ(1, g_hook.calls) << "any other failure of the open is the answer";
    emu::ClearFaults();
}
#endif

}  // namespace
