// kernel32 calls for the environment, code-page conversion, the process heap,
// the clock and identifiers. Portable: natively they check the emulation,
// under Wine the real kernel32.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/wstring.h"
#include "platform/win32.h"

namespace {

using HvBase::WString;

// The emulation's layouts and values are the SDK's.
static_assert(sizeof(SYSTEMTIME) == 16 && offsetof(SYSTEMTIME, wDayOfWeek) == 4 &&
              offsetof(SYSTEMTIME, wDay) == 6 && offsetof(SYSTEMTIME, wMilliseconds) == 14);
// Checked at compile time: the tests compare against these names, so a wrong number in the
// emulation's header would otherwise agree with itself.
static_assert(ERROR_ENVVAR_NOT_FOUND == 203 && ERROR_INSUFFICIENT_BUFFER == 122 &&
              ERROR_INVALID_FLAGS == 1004 && ERROR_NO_UNICODE_TRANSLATION == 1113);
static_assert(CP_UTF8 == 65001 && WC_NO_BEST_FIT_CHARS == 0x400 && WC_ERR_INVALID_CHARS == 0x80 &&
              MB_ERR_INVALID_CHARS == 8 && HEAP_ZERO_MEMORY == 8);

// Set before a call; finding it afterwards shows that the call left the last error alone.
constexpr DWORD kUntouched = 0x5EED;  // a last-error value that no call here sets

// ---------------------------------------------------------------- environment

constexpr WCHAR kVariable[] = TEXT("DARURE_KERNEL_TEST");
// Set but empty, which the calls must tell apart from a variable that is not set.
constexpr WCHAR kEmptyVariable[] = TEXT("DARURE_KERNEL_EMPTY");
// A name outside ASCII, so that matching without regard to case is tested on Cyrillic letters too.
constexpr WCHAR kCyrillicVariable[] = TEXT("ДАРУРЕ_ПРОВЕРКА");

// Each test starts with the same three variables in the process environment, and they are removed
// afterwards so that later tests do not see them. A failed assertion in SetUp keeps the test body
// from running.
class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetEnvironmentVariableW(kVariable, TEXT("abcdef")));
        ASSERT_TRUE(SetEnvironmentVariableW(kEmptyVariable, TEXT("")));
        ASSERT_TRUE(SetEnvironmentVariableW(kCyrillicVariable, TEXT("Ёж")));
    }
    void TearDown() override {
        // A null value deletes the variable. The result is not checked, since a test may have
        // deleted one already.
        for (LPCWSTR name : {kVariable, kEmptyVariable, kCyrillicVariable})
            SetEnvironmentVariableW(name, nullptr);
    }
};

// The result has two meanings. When the value fits it is the length without the NUL; when it does
// not, it is the size needed with the NUL. A result below the size passed therefore means that the
// value was written.
struct EnvironmentCase {
    LPCWSTR name;
    DWORD size;  // of the buffer passed, in units; 0 passes none
    DWORD result;
    LPCWSTR contents;  // what the buffer then starts with, NUL included; null: untouched
    DWORD last_error;
};

TEST_F(EnvironmentTest, ReturnRules) {
    // For the six units of "abcdef", a size of 7 gives 6 and the text, while a size of 6 gives 7
    // and writes nothing. A zero result is an empty value or a missing variable, and only the last
    // error tells which.
    const EnvironmentCase cases[] = {
        {kVariable, 16, 6, TEXT("abcdef"), kUntouched},
        {kVariable, 7, 6, TEXT("abcdef"), kUntouched},  // exactly the value and its NUL
        {kVariable, 6, 7, nullptr, kUntouched},         // too small: the size it needs
        {kVariable, 0, 7, nullptr, kUntouched},
        {TEXT("darure_Kernel_TEST"), 16, 6, TEXT("abcdef"), kUntouched},
        {TEXT("дАрУрЕ_пРоВеРкА"), 16, 2, TEXT("Ёж"), kUntouched},
        {kEmptyVariable, 16, 0, TEXT(""), kUntouched},  // 0 without an error
        {kEmptyVariable, 0, 1, nullptr, kUntouched},
        {TEXT("DARURE_KERNEL_UNSET"), 16, 0, nullptr, ERROR_ENVVAR_NOT_FOUND},
        {TEXT(""), 16, 0, nullptr, ERROR_ENVVAR_NOT_FOUND},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const EnvironmentCase& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "case " << i);
        // Always 16 units, even when a smaller size is passed, so a write past that size would
        // show as a changed '*'.
        WString buffer(16, WCHAR{'*'});
        SetLastError(kUntouched);
        EXPECT_EQ(c.result, GetEnvironmentVariableW(c.name, c.size ? &buffer[0] : nullptr, c.size));
        EXPECT_EQ(c.last_error, GetLastError());
        WString expected(16, WCHAR{'*'});
        // Builds the whole buffer expected. "Ёж" replaces three units, NUL included, and leaves 13
        // stars; a null leaves all 16. The explicit count is what carries the NUL across.
        if (c.contents != nullptr) {
            const size_t written = static_cast<size_t>(lstrlenW(c.contents)) + 1;  // with the NUL
            expected.replace(0, written, c.contents, written);
        }
        EXPECT_EQ(expected, buffer);
    }
}

TEST_F(EnvironmentTest, DeletedVariableIsNotFound) {
    // Deleted under a lower-case spelling and looked up under the one it was set with, so deletion
    // must ignore case as well.
    ASSERT_TRUE(SetEnvironmentVariableW(TEXT("darure_kernel_test"), nullptr));
    WCHAR buffer[16];
    EXPECT_EQ(0u, GetEnvironmentVariableW(kVariable, buffer, 16));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND), GetLastError());
}

// ---------------------------------------------------------------- code pages

// Code units that code page 1251 has, with their bytes: checked both ways.
struct CodePair {
    WCHAR unit;
    unsigned char byte;
};
// The ends of the run А..я, which maps in order to 0xC0..0xFF, and characters outside that run,
// such as Ё and ё, which need entries of their own.
constexpr CodePair kCp1251Pairs[] = {
    {0x0410, 0xC0}, {0x042F, 0xDF}, {0x0430, 0xE0}, {0x044F, 0xFF},  // А Я а я
    {0x0401, 0xA8}, {0x0451, 0xB8}, {0x2116, 0xB9}, {0x20AC, 0x88},  // Ё ё № €
    {0x0402, 0x80}, {0x2122, 0x99}, {0x00A0, 0xA0}, {0x0457, 0xBF},  // Ђ ™ no-break space ї
    {0x0098, 0x98}, {'A', 'A'},  // the byte 1251 leaves unassigned is the C1 control
};

TEST(CodePageTest, Cp1251TableBothWays) {
    for (const CodePair& pair : kCp1251Pairs) {
        SCOPED_TRACE(::testing::Message() << "unit " << std::hex << static_cast<int>(pair.unit));
        char byte = 0;
        // Starts as TRUE, so the check below passes only if the call writes FALSE.
        BOOL used_default = TRUE;
        EXPECT_EQ(1, WideCharToMultiByte(1251, 0, &pair.unit, 1, &byte, 1, nullptr, &used_default));
        EXPECT_EQ(pair.byte, static_cast<unsigned char>(byte));
        EXPECT_FALSE(used_default);
        WCHAR unit = 0;
        const char in = static_cast<char>(pair.byte);
        EXPECT_EQ(1, MultiByteToWideChar(1251, 0, &in, 1, &unit, 1));
        EXPECT_EQ(pair.unit, unit);
    }
}

// A long text converts as its units do one at a time, wherever the letters
// without an ASCII byte fall in it: runs of ASCII may be converted in blocks.
TEST(CodePageTest, LongMixedTextConvertsUnitForUnit) {
    WString text;
    // Every seventh unit is Cyrillic, such as 0x0413 at 3; some others are U+4E00, first at 5.
    // Where both rules apply, as at 31, Cyrillic wins. The rest count up from the space, and the
    // last few pass the end of ASCII: 97 gives 0x81.
    for (int i = 0; i < 100; ++i)
        text += static_cast<WCHAR>(i % 7 == 3 ? 0x0410 + i % 64 : i % 13 == 5 ? 0x4E00 : 0x20 + i);
    std::string one_at_a_time;
    for (const WCHAR unit : text) {
        char byte = 0;
        ASSERT_EQ(1, WideCharToMultiByte(1251, 0, &unit, 1, &byte, 1, nullptr, nullptr));
        one_at_a_time += byte;
    }
    const int n = static_cast<int>(text.size());
    // Each start shifts the letters to other positions within the converted text. One unit gives
    // one byte in this code page, so the same index cuts both the text and the expected bytes.
    for (int start : {0, 1, 5, 16, 17, 33}) {
        SCOPED_TRACE(start);
        std::string whole(static_cast<size_t>(n - start), '*');
        // Every tail must set this: even the shortest, from 33, still has a U+4E00 at 44.
        BOOL used_default = FALSE;
        EXPECT_EQ(n - start, WideCharToMultiByte(1251, 0, text.c_str() + start, n - start,
                                                 &whole[0], n - start, nullptr, &used_default));
        EXPECT_EQ(one_at_a_time.substr(static_cast<size_t>(start)), whole);
        EXPECT_TRUE(used_default) << "U+4E00 has no byte in code page 1251";
    }
}

TEST(CodePageTest, Cp1251CyrillicAlphabetIsTheUpperQuarter) {
    WString alphabet;
    std::string bytes;
    // The 64 units 0x0410 to 0x044F pair with the bytes 0xC0 to 0xFF, at a constant distance.
    for (int i = 0; i < 64; ++i) {
        alphabet += static_cast<WCHAR>(0x0410 + i);  // А..я
        bytes += static_cast<char>(0xC0 + i);
    }
    std::string narrow(64, '*');
    EXPECT_EQ(64,
              WideCharToMultiByte(1251, 0, alphabet.c_str(), 64, &narrow[0], 64, nullptr, nullptr));
    EXPECT_EQ(bytes, narrow);
    WString wide(64, WCHAR{'*'});
    EXPECT_EQ(64, MultiByteToWideChar(1251, 0, bytes.c_str(), 64, &wide[0], 64));
    EXPECT_EQ(alphabet, wide);
}

// Code units that code page 1251 lacks: a best-fit letter or the default character.
struct LackingCase {
    WCHAR unit;
    DWORD flags;
    // Null leaves the choice to the call, which uses '?'.
    LPCSTR default_char;
    char byte;
    // Set only when the default character was written. A best-fit letter does not count: é becomes
    // 'e' with FALSE, but '?' with TRUE once best fit is turned off.
    BOOL used_default;
};

TEST(CodePageTest, Cp1251LackingCharacters) {
    const LackingCase cases[] = {
        {0x03B1, 0, nullptr, '?', TRUE},  // α: no best fit
        {0x4E2D, 0, nullptr, '?', TRUE},
        {0x03B1, 0, "#", '#', TRUE},
        {0x00E9, 0, nullptr, 'e', FALSE},  // é
        {0x00E9, WC_NO_BEST_FIT_CHARS, nullptr, '?', TRUE},
        {0x0141, 0, nullptr, 'L', FALSE},  // Ł
        {0x00C6, 0, nullptr, '?', TRUE},   // Æ: a ligature has no base letter
        {0xFF21, 0, nullptr, 'A', FALSE},  // fullwidth A
        {0xD83D, 0, nullptr, '?', TRUE},   // a lone surrogate
    };
    for (const LackingCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "unit " << std::hex << static_cast<int>(c.unit) << " flags " << c.flags);
        char byte = 0;
        // Starts as the opposite of what is expected, so a call that never writes it fails the
        // check.
        BOOL used_default = !c.used_default;
        EXPECT_EQ(1, WideCharToMultiByte(1251, c.flags, &c.unit, 1, &byte, 1, c.default_char,
                                         &used_default));
        EXPECT_EQ(c.byte, byte);
        EXPECT_EQ(c.used_default, used_default);
    }
}

// A conversion's output, or the last-error value of its failure.
template <typename Text>
struct Conversion {
    // Empty when the conversion failed.
    Text text;
    DWORD error = ERROR_SUCCESS;
    // Compares text and error together, so one expectation checks both.
    bool operator==(const Conversion&) const = default;
};

// Lets gtest print a mismatch as numbers, since many of the units are not printable. Each unit is
// made unsigned before it is widened; otherwise the byte 0xC0 could print as ffffffc0.
template <typename Text>
std::ostream& operator<<(std::ostream& out, const Conversion<Text>& c) {
    out << "{error " << c.error << ", units";
    for (auto unit : c.text)
        out << ' ' << std::hex << static_cast<unsigned>(std::make_unsigned_t<decltype(unit)>(unit));
    return out << '}';
}

// Asks for the size, then converts into a buffer of exactly that size.
Conversion<std::string> Narrow(UINT code_page, DWORD flags, const WString& text, int length) {
    const int size =
        WideCharToMultiByte(code_page, flags, text.c_str(), length, nullptr, 0, nullptr, nullptr);
    // Zero can only be a failure here, as a conversion that succeeds gives at least one byte. The
    // error is read at once, before another call can replace it.
    if (size == 0) return {{}, GetLastError()};
    std::string out(static_cast<size_t>(size), '*');
    // The second call must report the size the first one promised; bytes it did not write would
    // stay '*' and fail the comparison in the caller.
    EXPECT_EQ(size, WideCharToMultiByte(code_page, flags, text.c_str(), length, &out[0], size,
                                        nullptr, nullptr));
    return {out, ERROR_SUCCESS};
}

// The same two steps in the other direction; the size here counts WCHAR units, not bytes.
Conversion<WString> Widen(UINT code_page, DWORD flags, const std::string& text, int length) {
    const int size = MultiByteToWideChar(code_page, flags, text.c_str(), length, nullptr, 0);
    if (size == 0) return {{}, GetLastError()};
    WString out(static_cast<size_t>(size), WCHAR{'*'});
    EXPECT_EQ(size, MultiByteToWideChar(code_page, flags, text.c_str(), length, &out[0], size));
    return {out, ERROR_SUCCESS};
}

// A length of -1 makes the call read up to the NUL and convert that too, so "АЯая" gives 5 and not
// 4.
constexpr int kWithNul = -1;

struct NarrowCase {
    UINT code_page;
    DWORD flags;
    WString input;
    int length;  // kWithNul, or the units to convert
    Conversion<std::string> expected;
};

TEST(CodePageTest, NarrowStrings) {
    // A surrogate pair: two code units for one character. The first half alone, below, is not
    // valid UTF-16.
    const WString emoji{WCHAR(0xD83D), WCHAR(0xDE00)};  // U+1F600
    const WString lone{WCHAR(0xD83D)};
    // Expected text that includes the NUL needs an explicit length, as a plain literal would stop
    // before it. In UTF-8 the four units A, я and the pair take 1 + 2 + 4 = 7 bytes. A lone
    // surrogate becomes the three bytes of U+FFFD unless the flag asks for an error.
    const NarrowCase cases[] = {
        {1251, 0, TEXT("АЯая"), kWithNul, {std::string("\xC0\xDF\xE0\xFF", 5), 0}},
        {1251, 0, TEXT("АЯая"), 2, {"\xC0\xDF", 0}},
        {1251, 0, emoji, 2, {"??", 0}},  // one byte for each code unit
        {1251, 1, TEXT("x"), 1, {"", ERROR_INVALID_FLAGS}},
        {1252, 0, TEXT("€éА"), 3, {"\x80\xE9?", 0}},
        {CP_UTF8, 0, TEXT("Aя") + emoji, 4, {"A\xD1\x8F\xF0\x9F\x98\x80", 0}},
        {CP_UTF8, 0, lone, 1, {"\xEF\xBF\xBD", 0}},
        {CP_UTF8, WC_ERR_INVALID_CHARS, lone, 1, {"", ERROR_NO_UNICODE_TRANSLATION}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const NarrowCase& c = cases[i];
        EXPECT_EQ(c.expected, Narrow(c.code_page, c.flags, c.input, c.length)) << "case " << i;
    }
}

struct WidenCase {
    UINT code_page;
    DWORD flags;
    std::string input;
    int length;
    Conversion<WString> expected;
};

TEST(CodePageTest, WidenStrings) {
    // U+FFFD stands in for malformed UTF-8. A sequence cut short gives one for its two bytes,
    // while the overlong pair gives one for each byte.
    const WCHAR kReplacement = 0xFFFD;
    // In the single-byte pages an unassigned byte becomes the control character of the same
    // number, and this is no error even with MB_ERR_INVALID_CHARS: 0x98 gives U+0098.
    const WidenCase cases[] = {
        {1251, 0, "\xC0\xDF\xE0\xFF", kWithNul, {WString(TEXT("АЯая"), 5), 0}},
        {1251, MB_ERR_INVALID_CHARS, "\x98\xB9", 2, {{WCHAR(0x0098), WCHAR(0x2116)}, 0}},
        {1252, 0, "\x80\xE9\x81", 3, {{WCHAR(0x20AC), WCHAR(0x00E9), WCHAR(0x0081)}, 0}},
        {CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, {{WCHAR(0xD83D), WCHAR(0xDE00)}, 0}},
        {CP_UTF8, 0, "\xFF", 1, {{kReplacement}, 0}},
        {CP_UTF8, 0, "\xE2\x82z", 3, {{kReplacement, WCHAR('z')}, 0}},   // cut short
        {CP_UTF8, 0, "\xC1\xBF", 2, {{kReplacement, kReplacement}, 0}},  // overlong
        {CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", 1, {{}, ERROR_NO_UNICODE_TRANSLATION}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const WidenCase& c = cases[i];
        EXPECT_EQ(c.expected, Widen(c.code_page, c.flags, c.input, c.length)) << "case " << i;
    }
}

TEST(CodePageTest, TooSmallBufferFailsWith122) {
    const WString wide = TEXT("АЯая");
    // Four bytes hold the letters but not the NUL that kWithNul adds, so the buffer is one short.
    char narrow[4];
    SetLastError(kUntouched);
    EXPECT_EQ(0, WideCharToMultiByte(1251, 0, wide.c_str(), kWithNul, narrow, 4, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());

    WCHAR units[4];
    // Set again, because the call above already left the same error that is expected of this one.
    SetLastError(kUntouched);
    EXPECT_EQ(0, MultiByteToWideChar(1251, 0, "\xC0\xDF\xE0\xFF", kWithNul, units, 4));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
}

// Each case has a single fault and is run through both conversions, so the two must reject the
// same arguments.
struct BadArguments {
    UINT code_page;
    int length;
    int out_size;
    // False passes a null output together with a size of 8. Null with a size of zero is no error:
    // it asks for the size needed.
    bool pass_output;
};

TEST(CodePageTest, BadArgumentsFailWith87) {
    const BadArguments cases[] = {
        {1251, 0, 8, true},   // nothing to convert
        {1251, 2, -1, true},  // a negative output size
        {1251, 2, 8, false},  // a size without an output
        {12345, 2, 8, true},  // no such code page
    };
    for (const BadArguments& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code page " << c.code_page << " length " << c.length);
        // Eight elements are more than the two characters need, so a failure cannot come from lack
        // of room.
        char narrow[8];
        WCHAR wide[8];
        SetLastError(kUntouched);
        EXPECT_EQ(
            0, WideCharToMultiByte(c.code_page, 0, TEXT("ab"), c.length,
                                   c.pass_output ? narrow : nullptr, c.out_size, nullptr, nullptr));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
        SetLastError(kUntouched);
        EXPECT_EQ(0, MultiByteToWideChar(c.code_page, 0, "ab", c.length,
                                         c.pass_output ? wide : nullptr, c.out_size));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    }
}

// ---------------------------------------------------------------- heap

TEST(HeapTest, ZeroedBlocksGrowZeroedAndFree) {
    const HANDLE heap = GetProcessHeap();
    ASSERT_NE(nullptr, heap);
    // A block used and freed first, so that a reused one shows whether it is zeroed.
    void* dirty = HeapAlloc(heap, 0, 64);
    ASSERT_NE(nullptr, dirty);
    std::memset(dirty, 0xAB, 64);
    ASSERT_TRUE(HeapFree(heap, 0, dirty));

    // The same size as the block just freed, which makes it likely, though not certain, that the
    // heap hands out the dirty memory again.
    auto* block = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(std::vector<BYTE>(64, 0), std::vector<BYTE>(block, block + 64));
    EXPECT_EQ(64u, HeapSize(heap, 0, block));

    std::memset(block, 0xCD, 64);
    // The block may move, so the old pointer is replaced. The first 64 bytes must keep 0xCD, and
    // the flag zeroes only the 64 that are added.
    block = static_cast<BYTE*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 128));
    ASSERT_NE(nullptr, block);
    std::vector<BYTE> expected(128, 0);
    std::fill_n(expected.begin(), 64, BYTE{0xCD});
    EXPECT_EQ(expected, std::vector<BYTE>(block, block + 128));
    EXPECT_EQ(128u, HeapSize(heap, 0, block));
    EXPECT_TRUE(HeapFree(heap, 0, block));
}

TEST(HeapTest, EmptyBlockAndNullFree) {
    const HANDLE heap = GetProcessHeap();
    void* empty = HeapAlloc(heap, 0, 0);
    // A block of zero bytes is still a block: it has an address of its own and has to be freed.
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, HeapSize(heap, 0, empty));
    EXPECT_TRUE(HeapFree(heap, 0, empty));
    // Freeing null succeeds and does nothing, not even to the last error.
    SetLastError(kUntouched);
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    EXPECT_EQ(kUntouched, GetLastError());
}

// ---------------------------------------------------------------- clock, identifiers

// Day of the week of a Gregorian date, 0 for Sunday.
int DayOfWeek(int year, int month, int day) {
    // Offsets of each month's first day within the week, for a year that is taken to begin in
    // March.
    static const int kMonthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count towards the year before, so that a leap day comes at the end of
    // the counted year and shifts only the dates after it.
    if (month < 3) year -= 1;
    // For 31 December 1999: 1999 + 499 - 19 + 4 + 4 + 31 = 2518, and 2518 % 7 = 5, a Friday.
    return (year + year / 4 - year / 100 + year / 400 + kMonthOffset[month - 1] + day) % 7;
}

TEST(ClockTest, LocalAndSystemTimeAreCalendarDates) {
    using ReadClock = void(WINAPI*)(LPSYSTEMTIME);
    for (ReadClock read : {ReadClock{&GetLocalTime}, ReadClock{&GetSystemTime}}) {
        SYSTEMTIME t;
        // Every field starts at 65535, so a month, day or time field that the call does not write
        // breaks its upper bound below.
        std::memset(&t, 0xFF, sizeof t);
        read(&t);
        EXPECT_GE(t.wYear, 2000);
        // The month is asserted, not just expected, because it indexes the twelve-entry table in
        // DayOfWeek.
        ASSERT_GE(t.wMonth, 1);
        ASSERT_LE(t.wMonth, 12);
        EXPECT_GE(t.wDay, 1);
        EXPECT_LE(t.wDay, 31);
        EXPECT_EQ(DayOfWeek(t.wYear, t.wMonth, t.wDay), t.wDayOfWeek);
        EXPECT_LT(t.wHour, 24);
        EXPECT_LT(t.wMinute, 60);
        EXPECT_LT(t.wSecond, 60);
        EXPECT_LT(t.wMilliseconds, 1000);
    }
}

TEST(ProcessTest, CurrentProcessIsInTheFirstInteractiveSession) {
    DWORD session = 77;
    SetLastError(kUntouched);
    EXPECT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    EXPECT_EQ(1u, session);  // as under Wine
    EXPECT_EQ(kUntouched, GetLastError());
}

TEST(ProcessTest, UnknownProcessFailsWith87) {
    // Neither value is the identifier of a process that the call can find.
    for (DWORD process : {0u, 0xFFFFFFFCu}) {
        DWORD session = 77;
        EXPECT_FALSE(ProcessIdToSessionId(process, &session)) << process;
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
        // The marker survives: a failed query does not write its output.
        EXPECT_EQ(77u, session);
    }
}

TEST(ProcessTest, EachThreadHasItsOwnIdentifierInOneProcess) {
    const DWORD main_thread = GetCurrentThreadId();
    // Starts equal to the main thread's identifier, so the check for a difference fails if the
    // thread never stores its own.
    DWORD other_thread = main_thread;
    DWORD other_process = 0;
    // The lambda writes to locals by reference; join ends the thread before they are read.
    std::thread([&] {
        other_thread = GetCurrentThreadId();
        other_process = GetCurrentProcessId();
    }).join();
    EXPECT_NE(main_thread, other_thread);
    EXPECT_EQ(main_thread, GetCurrentThreadId());
    EXPECT_EQ(GetCurrentProcessId(), other_process);
}

}  // namespace
