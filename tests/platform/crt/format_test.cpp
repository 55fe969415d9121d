// The C run-time's bounded formatting with locale objects, narrow and UTF-16.
// Portable: natively it checks the emulation, under Wine msvcrt itself, so
// both print the same units and return the same counts.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/win32.h"

namespace {

// %p prints every hex digit of a pointer: 8 on 32-bit Windows, 16 on the
// 64-bit POSIX build. `digits` are the low eight.
std::string PointerText(const char* digits) {
    // `digits` must be exactly eight characters. With 8-byte pointers 2 * 8 - 8 puts eight zeros
    // in front, so "1234ABCD" becomes "000000001234ABCD"; with 4-byte pointers the prefix is
    // empty.
    return std::string(2 * sizeof(void*) - 8, '0') + digits;
}

// ---------------------------------------------------------------- calling the CRT

int FormatInto(char* buffer, size_t count, _locale_t locale, const char* format, ...) {
    // The list is used up by the one call below. Counting the same arguments needs a fresh list,
    // which is why Measure() is a variadic function of its own.
    va_list args;
    va_start(args, format);
    const int n = _vsnprintf_l(buffer, count, format, locale, args);
    va_end(args);
    return n;
}

// Shares its name with the narrow overload, so that Format() can call either through the type of
// its buffer and format. `count` is in UTF-16 units, not bytes.
int FormatInto(WCHAR* buffer, size_t count, _locale_t locale, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = _vsnwprintf_l(buffer, count, format, locale, args);
    va_end(args);
    return n;
}

// Takes no buffer and no count, so its result is the length of the whole text even where
// FormatInto() would cut it off.
int Measure(_locale_t locale, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = _vscprintf_l(format, locale, args);
    va_end(args);
    return n;
}

int Measure(_locale_t locale, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = _vscwprintf_l(format, locale, args);
    va_end(args);
    return n;
}

// Units of either width, compared as numbers.
using Units = std::vector<unsigned>;

// What the buffer must start with: narrow bytes or UTF-16 units.
struct Expected {
    // Left implicit so that a table row can give a plain literal. The cast keeps bytes from 0x80
    // up positive: where char is signed, '\xCF' would otherwise become 0xFFFFFFCF instead of 0xCF.
    // The terminating zero is not stored; the tests check for it separately.
    Expected(const char* text) {
        for (; *text != 0; ++text) units.push_back(static_cast<unsigned char>(*text));
    }
    // For texts put together at run time, as in the %p row, whose length depends on the pointer
    // size.
    Expected(const std::string& text) : Expected(text.c_str()) {}
    Expected(const WCHAR* text) : wide(true) {
        for (; *text != 0; ++text) units.push_back(static_cast<unsigned>(*text));
    }
    // Stays false for both narrow constructors. Cases compares it with the width the formatter
    // really used.
    bool wide = false;
    Units units;
};

// Below 0x80, so it keeps its value through a signed char and reads the same in a narrow and a
// wide buffer.
constexpr unsigned kSentinel = 0x7F;  // fills the buffer before a call; no case prints it

// The result of one formatting with the character type erased, so that narrow and wide cases can
// share one table and one set of checks.
struct Outcome {
    bool wide;
    int result;
    Units buffer;  // the `count` units of the buffer and the one after them
    int measured;  // what the count-only function returns for the same arguments
};

using Formatter = std::function<Outcome(size_t count, _locale_t locale)>;

// The format and its arguments, for the narrow or the wide functions after
// the format's width.
template <typename Char, typename... Args>
Formatter Format(const Char* format, Args... args) {
    // Runs later, when a test supplies the count and the locale. Everything is captured by value,
    // but for a string argument that is only the pointer: the characters must outlive the
    // formatter, as literals do.
    return [=](size_t count, _locale_t locale) {
        // The additional unit at index `count` is the guard: for "abcd" with a count of 4 the
        // buffer has five units and the fifth must still hold the sentinel. It also gives a count
        // of 0 a real address to pass.
        std::vector<Char> buffer(count + 1, static_cast<Char>(kSentinel));
        Outcome outcome{sizeof(Char) > 1, 0, {}, 0};
        outcome.result = FormatInto(buffer.data(), count, locale, format, args...);
        for (const Char unit : buffer) {
            using Unsigned = std::make_unsigned_t<Char>;
            // Goes through the unsigned type of the same width, as Expected does, so that high
            // bytes compare equal on both sides.
            outcome.buffer.push_back(static_cast<Unsigned>(unit));
        }
        // Passes the same arguments a second time, after the formatting. A conversion that stores
        // through a pointer would therefore store twice, and errno afterwards may come from either
        // call.
        outcome.measured = Measure(locale, format, args...);
        return outcome;
    };
}

// ---------------------------------------------------------------- the cases

enum class Locale { kCurrent, kC, kRussian };  // kCurrent passes null

// One row of the table. For a result of -1, `text` is what was written before formatting stopped:
// "123" for 12345 in three units, "[" when the character after it cannot be converted.
struct Case {
    const char* name;
    Locale locale;
    size_t count;  // of the buffer, in units
    Formatter format;
    Expected text;  // what the buffer starts with
    int result;
};

// Typed, because Format() deduces the character type from its first argument and could not do so
// from a bare nullptr.
constexpr const char* kNoText = nullptr;
constexpr const WCHAR* kNoWideText = nullptr;
const double kInfinity = std::numeric_limits<double>::infinity();
// Positive. The NaN row makes the negative one with copysign and expects a different text for it,
// IND in place of QNAN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// clang-format off
const Case kCases[] = {
    // integers, flags, sizes
    {"signs and padding", Locale::kCurrent, 64,
     Format("[%-+6d][%+06d][% d][%05d][%-5d|][% 05d]", -42, 42, 42, -42, -42, -42),
     "[-42   ][+00042][ 42][-0042][-42  |][-0042]", 43},
    {"'0' pads even with a precision", Locale::kCurrent, 64,
     Format("[%08.3d][%8.4d][%.0d][%+.0d][%05.0d]", -7, -42, 0, 0, 0),
     "[-0000007][   -0042][][+][00000]", 32},
    {"radix prefixes", Locale::kCurrent, 64,
     Format("[%#x][%#X][%#o][%#x][%#.0o][%#.5o][%#05x]", 255, 255, 8, 0, 0, 8, 1),
     "[0xff][0XFF][010][0][][00010][0x001]", 36},
    {"unsigned conversions take no sign", Locale::kCurrent, 64,
     Format("[%u][%o][%X][%+u][% x]", -1, 8u, 0xDEADBEEFu, 7u, 7u),
     "[4294967295][10][DEADBEEF][7][7]", 32},
    {"sizes", Locale::kCurrent, 128,
     Format("[%hd][%hu][%hhd][%ld][%lld][%I64d][%I64x][%I32d][%Iu][%zu][%jd]", 70000, 70000, 70000,
            LONG{-5}, -1234567890123LL, static_cast<long long>(INT64_MIN), 0x123456789ABCLL, -5,
            size_t{7}, size_t{8}, -9LL),
     "[4464][4464][4464][-5][-1234567890123][-9223372036854775808][123456789abc][-5][7][8][-9]",
     88},
    {"'*' width and precision", Locale::kCurrent, 64,
     Format("[%*d][%-*d][%*d][%.*d][%.*d][%*.*f][%.*s]", 5, 42, 5, 42, -5, 42, 3, 7, -3, 7, 8, 2,
            3.14159, -1, "abcdef"),
     "[   42][42   ][42   ][007][7][    3.14][abcdef]", 47},

    // strings and characters
    {"strings", Locale::kCurrent, 64,
     Format("[%s][%.2s][%5.2s][%-5s|][%05s]", "abc", "abcdef", "abcdef", "ab", "ab"),
     "[abc][ab][   ab][ab   |][000ab]", 31},
    {"null strings", Locale::kCurrent, 64,
     Format("[%s][%S][%.3s][%8hs]", kNoText, kNoWideText, kNoText, kNoText),
     "[(null)][(null)][(nu][  (null)]", 31},
    {"null strings, wide", Locale::kCurrent, 64,
     Format(TEXT("[%s][%S][%hs][%.3ls]"), kNoWideText, kNoText, kNoText, kNoWideText),
     TEXT("[(null)][(null)][(null)][(nu]"), 29},
    {"characters", Locale::kCurrent, 64,
     Format("[%c][%3c][%-3c|][%03c][%c][%.0c]", 'x', 'y', 'z', 'a', 0x141, 'b'),
     "[x][  y][z  |][00a][A][]", 24},
    {"%S of Cyrillic text, narrow", Locale::kRussian, 64,
     Format("%S|%.3ls|%5ws|%C|%lc", TEXT("Привет"), TEXT("Привет"), TEXT("Ёж"), 0x416, 0x2116),
     "\xCF\xF0\xE8\xE2\xE5\xF2|\xCF\xF0\xE8|   \xA8\xE6|\xC6|\xB9", 20},
    {"%S best fit, narrow", Locale::kRussian, 64,
     Format("%S", TEXT("café €")), "cafe \x88", 6},
    {"%S of Cyrillic text, wide", Locale::kRussian, 64,
     Format(TEXT("%S|%hs|%C|%hc"), "\xCF\xF0\xE8\xE2\xE5\xF2", "\xA8\xB9\x88\x98", 0xC6, 0xE6),
     TEXT("Привет|Ё№€\x98|Ж|ж"), 15},
    {"%S of text without cp1251 form fails", Locale::kRussian, 64,
     Format("[%S]", TEXT("中")), "[", -1},
    {"'C' locale: bytes are the first 256 units", Locale::kC, 64,
     Format(TEXT("%S|%C"), "\xC6\xE9", 0xFF), TEXT("\xC6\xE9|\xFF"), 4},
    {"current locale: units up to U+00FF are bytes", Locale::kCurrent, 64,
     Format("[%S][%C][%C]", TEXT("\xE9\xFF"), 0xE9, 0x416), "[\xE9\xFF][\xE9][]", 9},
    {"current locale: %S of Cyrillic text fails", Locale::kCurrent, 64,
     Format("[%S]", TEXT("Ж")), "[", -1},

    // pointers
    {"%p", Locale::kCurrent, 128,
     Format("[%p][%p][%#p][%.3p]", reinterpret_cast<void*>(0x1234ABCD), nullptr,
            reinterpret_cast<void*>(0x1A), reinterpret_cast<void*>(0x1A)),
     "[" + PointerText("1234ABCD") + "][" + PointerText("00000000") + "][0X" +
         PointerText("0000001A") + "][000]",
     static_cast<int>(13 + 6 * sizeof(void*))},

    // floating point
    {"Russian decimal comma", Locale::kRussian, 64,
     Format("%f|%e|%g|%.2f|%#.0f|%G", 1.5, 1.5, 1.5, -0.125, 3.0, 1e-10),
     "1,500000|1,500000e+000|1,5|-0,13|3,|1E-010", 42},
    {"Russian decimal comma, wide", Locale::kRussian, 64,
     Format(TEXT("%.2f %g"), 2.25, 0.5), TEXT("2,25 0,5"), 8},
    {"%e", Locale::kCurrent, 128,
     Format("[%e][%E][%.0e][%#.0e][%12.3e][%-12.3e|][%e][%+e]", 12345.678, 12345.678, 12345.678,
            12345.678, 1e-300, -1e300, 4.9e-324, 0.0),
     "[1.234568e+004][1.234568E+004][1e+004][1.e+004][  1.000e-300][-1.000e+300 |]"
     "[4.940656e-324][+0.000000e+000]", 107},
    {"%f", Locale::kCurrent, 128,
     Format("[%f][%.0f][%#.0f][%010.2f][%+f][% f][%f]", 3.14159, 2.5, 2.5, -3.14159, 1.0, 1.0,
            -0.0),
     "[3.141590][3][3.][-000003.14][+1.000000][ 1.000000][-0.000000]", 62},
    {"%f rounds the exact value half away from zero", Locale::kCurrent, 128,
     Format("[%.0f][%.1f][%.2f][%.3f][%.20f][%f]", 0.5, 0.25, 2.675, 2.0005, 0.1, 1e23),
     "[1][0.3][2.67][2.001][0.10000000000000000555][99999999999999991611392.000000]", 77},
    {"%g", Locale::kCurrent, 128,
     Format("[%g][%g][%g][%g][%#g][%.3g][%.0g][%g][%g][%-8g|][%08g]", 100000.0, 1e6, 0.0001,
            1e-5, 1.0, 3.14159, 123.0, 0.0, 999999.5, 1.5, -1.5),
     "[100000][1e+006][0.0001][1e-005][1.00000][3.14][1e+002][0][1e+006][1.5     |][-00001.5]",
     87},
    {"infinity, with the locale's separator", Locale::kRussian, 128,
     Format("[%f][%e][%g][%.2f][%.0f][%010f][%-10f|][%+G]", kInfinity, kInfinity, -kInfinity,
            kInfinity, kInfinity, kInfinity, kInfinity, kInfinity),
     "[1,#INF00][1,#INF00e+000][-1,#INF][1,#J][1][001,#INF00][1,#INF    |][+1,#INF]", 77},
    {"NaN", Locale::kCurrent, 64,
     Format("[%f][%f][%g][%.2f]", kNaN, std::copysign(kNaN, -1.0), kNaN, kNaN),
     "[1.#QNAN0][-1.#IND00][1.#QNAN][1.#R]", 36},
    {"%Lf reads a double", Locale::kCurrent, 64, Format("%Lf", 1.5), "1.500000", 8},

    // formats msvcrt does not reject
    {"an unknown conversion is read again as text", Locale::kCurrent, 64,
     Format("a%yb[%5y][%-y][%I6d][%Iy][%lz][%'d]", 1), "ayb[y][y][I6d][Iy][z]['d]", 25},
    {"'%' inside a conversion starts another", Locale::kCurrent, 64,
     Format("[%5%d][%-5%%][%%5]", 42), "[42][%][%5]", 11},
    {"a format that ends inside a conversion", Locale::kCurrent, 64, Format("a%-5l"), "a", 1},
    {"a format that ends with '%'", Locale::kCurrent, 64, Format(TEXT("a%yb%")), TEXT("ayb"), 3},

    // the buffer's size
    {"exact fit: no NUL", Locale::kCurrent, 4, Format("abcd"), "abcd", 4},
    {"one unit too many", Locale::kCurrent, 3, Format("abcd"), "abc", -1},
    {"a conversion cut off", Locale::kCurrent, 3, Format("%d", 12345), "123", -1},
    {"no room at all", Locale::kCurrent, 0, Format("a"), "", -1},
    {"nothing in no room", Locale::kCurrent, 0, Format(""), "", 0},
    {"exact fit, Russian", Locale::kRussian, 6, Format("%S", TEXT("Привет")),
     "\xCF\xF0\xE8\xE2\xE5\xF2", 6},
    {"exact fit, wide", Locale::kCurrent, 4, Format(TEXT("%s"), TEXT("Ёжик")), TEXT("Ёжик"), 4},
    {"one unit too many, wide", Locale::kCurrent, 3, Format(TEXT("%s"), TEXT("Ёжик")),
     TEXT("Ёжи"), -1},
};
// clang-format on

class CrtFormatTest : public ::testing::Test {
protected:
    // Both locales are made once and shared by the suite's tests. They are static members because
    // each test runs on a fixture object of its own.
    static void SetUpTestSuite() {
        c_ = _create_locale(LC_ALL, "C");
        russian_ = _create_locale(LC_ALL, "Russian");
    }
    static void TearDownTestSuite() {
        _free_locale(c_);
        _free_locale(russian_);
    }

    static _locale_t Get(Locale locale) {
        switch (locale) {
            case Locale::kC:
                return c_;
            case Locale::kRussian:
                return russian_;
            // kCurrent ends up here: a null locale makes the functions use the current one.
            default:
                return nullptr;
        }
    }

    static _locale_t c_;
    static _locale_t russian_;
};

_locale_t CrtFormatTest::c_ = nullptr;
_locale_t CrtFormatTest::russian_ = nullptr;

// Every case also checks the count-only function: the same count when the text
// fits, more than the buffer holds when it does not, -1 when it cannot be
// formatted at all.
TEST_F(CrtFormatTest, Cases) {
    // A locale that could not be created would be null, and the rows meant for it would run in the
    // current locale instead.
    ASSERT_NE(nullptr, c_);
    ASSERT_NE(nullptr, russian_);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = c.format(c.count, Get(c.locale));
        // The two assertions on the table end the whole test, not just the row; the expectations
        // below let the remaining rows run.
        ASSERT_EQ(c.text.wide, outcome.wide) << "the table gives text of the wrong width";
        const size_t length = c.text.units.size();
        // Also keeps the reads below in range, as the buffer has `count` + 1 units.
        ASSERT_LE(length, c.count) << "the table expects more than the buffer holds";
        EXPECT_EQ(c.result, outcome.result);
        EXPECT_EQ(c.text.units, Units(outcome.buffer.data(), outcome.buffer.data() + length));
        // Text that fills the count exactly leaves no room for a NUL. Shorter text must have one,
        // even where a conversion failed: after "[" comes a zero.
        if (length < c.count) {
            EXPECT_EQ(0u, outcome.buffer[length]) << "a NUL after the text";
        }
        EXPECT_EQ(kSentinel, outcome.buffer[c.count]) << "nothing written past the count";
        // Both kinds of failure return -1, and the length tells them apart. 12345 in three units
        // leaves "123", which fills the buffer, so the count must be more than 3. "[" in 64 units
        // stopped early for another reason, so counting must fail too.
        if (c.result >= 0) {
            EXPECT_EQ(c.result, outcome.measured);
        } else if (length == c.count) {
            EXPECT_GT(outcome.measured, static_cast<int>(c.count));
        } else {
            EXPECT_EQ(-1, outcome.measured);
        }
    }
}

// Looks only at `measured`. The first row expects 300 for the padded number, 1 for the bar and 2
// for "ab", which makes 303.
TEST_F(CrtFormatTest, CountOnly) {
    struct CountCase {
        const char* name;
        Formatter format;
        int measured;
        int error;  // errno after a failure
    };
    const CountCase cases[] = {
        {"longer than any buffer here", Format("%300d|%s", 1, "ab"), 303, 0},
        {"longer than any buffer here, wide", Format(TEXT("%-300s|"), TEXT("x")), 301, 0},
        {"null format", Format(kNoText), -1, EINVAL},
        {"null format, wide", Format(kNoWideText), -1, EINVAL},
        {"%S of Cyrillic text in the 'C' locale", Format("%S", TEXT("Ж")), -1, EILSEQ},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Library calls do not set errno back to zero on success, so a value left by the row
        // before could pass for this one's.
        errno = 0;
        // A count of 0 gives the formatting call no room; its own result is not looked at.
        const Outcome outcome = c.format(0, nullptr);
        EXPECT_EQ(c.measured, outcome.measured);
        // Rows that succeed give 0 here and claim nothing about errno.
        if (c.error != 0) {
            EXPECT_EQ(c.error, errno);
        }
    }
}

// msvcrt does not reject %n: it stores the count of units written so far.
TEST_F(CrtFormatTest, PercentNStoresTheCountSoFar) {
    // -1 can be no count of units, so a value that was never stored shows.
    int narrow[2] = {-1, -1};
    char text[16];
    // Calls FormatInto() directly, since a formatter from Format() would hand the same pointers to
    // the count-only function as well. The two %n add nothing to the result of 6.
    EXPECT_EQ(6, FormatInto(text, 16, nullptr, "ab%ncd%5nef", &narrow[0], &narrow[1]));
    EXPECT_STREQ("abcdef", text);
    EXPECT_EQ(2, narrow[0]);
    EXPECT_EQ(4, narrow[1]) << "a width changes nothing";

    int wide = -1;
    WCHAR wide_text[16];
    // The stored count is in UTF-16 units: two for the letters before %n, whatever they would take
    // as bytes.
    EXPECT_EQ(3, FormatInto(wide_text, 16, russian_, TEXT("Ёж%nи"), &wide));
    // A string object on one side makes this compare the characters; two pointers would compare as
    // addresses.
    EXPECT_EQ(std::basic_string<WCHAR>(TEXT("Ёжи")), wide_text);
    EXPECT_EQ(2, wide);

    int after_the_end = -1;
    // The count of 2 is used up by "ab", so the 'c' ends the formatting before %n is reached.
    EXPECT_EQ(-1, FormatInto(text, 2, nullptr, "abc%n", &after_the_end));
    EXPECT_EQ(-1, after_the_end) << "formatting stops where the buffer ends";
}

TEST_F(CrtFormatTest, CreateLocaleTakesTheNamesOfRussian) {
    for (const char* name : {"Russian", "russian", "Russian_Russia.1251", "rus"}) {
        SCOPED_TRACE(name);
        _locale_t locale = _create_locale(LC_ALL, name);
        // Without this a null locale would go on to format in the current one. Leaving here leaks
        // nothing, as there is no locale to free.
        ASSERT_NE(nullptr, locale);
        char text[8];
        // Checks two categories at once: the comma comes from the numeric one, and the byte 0xC6
        // for the Cyrillic letter from the code page. "1,5" and that byte make 4.
        EXPECT_EQ(4, FormatInto(text, 8, locale, "%.1f%S", 1.5, TEXT("Ж")));
        EXPECT_STREQ("1,5\xC6", text);
        _free_locale(locale);
    }
}

TEST_F(CrtFormatTest, CreateLocaleRejectsUnknownNames) {
    // Near misses: "c" fails although "C" is a name and "russian" passes in lower case, and a
    // trailing space is not trimmed.
    for (const char* name : {"Klingon", "c", "ru-RU", "Russian "})
        EXPECT_EQ(nullptr, _create_locale(LC_ALL, name)) << name;
    // Apart from the loop, because a nullptr in the braced list would not deduce to const char*
    // like the other elements.
    EXPECT_EQ(nullptr, _create_locale(LC_ALL, nullptr));
}

}  // namespace
