// The emulated C run-time formatters, narrow and UTF-16, against glibc's
// vsnprintf as a reference: formats are built from conversions on which
// msvcrt's conventions and C's agree, each with an argument of the type it
// reads, so the reference is exact. For every buffer size the result is the
// count of units when the text fits (no NUL on an exact fit) and -1 when it
// does not, the buffer holds the text or its first units and nothing else
// is written; measuring gives the text's length.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/win32.h"

namespace {

// ---------------------------------------------------------------- arguments

enum class Slot { kInt, kInt64, kSize, kDouble, kNarrow, kWide };

// A call passes the arguments of one fixed schema; a format uses its slots in
// order from the first, each with a conversion that reads the slot's type
// (an int slot may be a '*' width or precision), and leaves the rest unread.
constexpr size_t kSlots = 16;
using S = Slot;
constexpr Slot kSchemas[2][kSlots] = {
    {S::kInt, S::kInt, S::kInt, S::kDouble, S::kNarrow, S::kInt, S::kInt64, S::kInt, S::kDouble,
     S::kSize, S::kWide, S::kInt, S::kInt, S::kInt, S::kDouble, S::kNarrow},
    {S::kDouble, S::kInt, S::kNarrow, S::kWide, S::kInt, S::kInt, S::kSize, S::kInt64, S::kInt,
     S::kDouble, S::kInt, S::kInt, S::kWide, S::kNarrow, S::kInt, S::kDouble},
};

struct Argument {
    int i = 0;
    long long ll = 0;
    size_t z = 0;
    double d = 0;
    std::string narrow;
    std::u16string wide;
};

template <Slot kKind>
auto Pass(const Argument& a) {
    if constexpr (kKind == Slot::kInt)
        return a.i;
    else if constexpr (kKind == Slot::kInt64)
        return a.ll;
    else if constexpr (kKind == Slot::kSize)
        return a.z;
    else if constexpr (kKind == Slot::kDouble)
        return a.d;
    else if constexpr (kKind == Slot::kNarrow)
        return a.narrow.c_str();
    else
        return static_cast<const WCHAR*>(a.wide.c_str());
}

template <size_t kSchema, typename Call, size_t... kIndex>
int Apply(const std::vector<Argument>& args, Call call, std::index_sequence<kIndex...>) {
    return call(Pass<kSchemas[kSchema][kIndex]>(args[kIndex])...);
}

template <typename Call>
int WithArguments(size_t schema, const std::vector<Argument>& args, Call call) {
    const auto all = std::make_index_sequence<kSlots>();
    return schema == 0 ? Apply<0>(args, call, all) : Apply<1>(args, call, all);
}

// ---------------------------------------------------------------- the emulated calls

template <typename Char>
int Emulated(Char* buffer, size_t count, _locale_t locale, const Char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = 0;
    if constexpr (std::is_same_v<Char, char>)
        n = _vsnprintf_l(buffer, count, format, locale, args);
    else
        n = _vsnwprintf_l(buffer, count, format, locale, args);
    va_end(args);
    return n;
}

template <typename Char>
int Measured(_locale_t locale, const Char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = 0;
    if constexpr (std::is_same_v<Char, char>)
        n = _vscprintf_l(format, locale, args);
    else
        n = _vscwprintf_l(format, locale, args);
    va_end(args);
    return n;
}

// ---------------------------------------------------------------- the reference

// glibc's text of one conversion: `conversion` with its '*' values and its argument.
std::string Glibc(const std::string& conversion, const int* stars, int star_count,
                  const Argument& a, Slot kind) {
    const auto print = [&](auto value) {
        const char* format = conversion.c_str();
        int n = 0;
        char* text = nullptr;
        switch (star_count) {
            case 0:
                n = asprintf(&text, format, value);
                break;
            case 1:
                n = asprintf(&text, format, stars[0], value);
                break;
            default:
                n = asprintf(&text, format, stars[0], stars[1], value);
        }
        if (n < 0) fuzz::Fail("the reference formats", conversion);
        std::string out(text, static_cast<size_t>(n));
        std::free(text);
        return out;
    };
    switch (kind) {
        case Slot::kInt:
            return print(a.i);
        case Slot::kInt64:
            return print(a.ll);
        case Slot::kSize:
            return print(a.z);
        case Slot::kDouble:
            return print(a.d);
        case Slot::kNarrow:
            return print(a.narrow.c_str());
        case Slot::kWide: {
            // Only units below 0x100 are generated: the bytes of the same values.
            std::string bytes;
            for (const char16_t unit : a.wide) bytes += static_cast<char>(unit);
            return print(bytes.c_str());
        }
    }
    return {};
}

// An exact tie at the last digit shown, which glibc rounds to even and
// msvcrt away from zero.
bool IsTie(double value, char conversion, int precision) {
    char exact[1024];
    std::snprintf(exact, sizeof exact, "%.800e", std::fabs(value));
    std::string digits(1, exact[0]);
    const char* e = std::strchr(exact, 'e');
    digits.append(static_cast<const char*>(exact + 2), e);
    const long long exponent = std::atoll(e + 1);
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits.empty()) return false;  // zero
    const long long p = precision < 0 ? 6 : precision;
    long long cut = 1 + p;
    if (conversion == 'f') cut = exponent + 1 + p;
    if (conversion == 'g' || conversion == 'G') cut = p == 0 ? 1 : p;
    return cut >= 0 && static_cast<long long>(digits.size()) == cut + 1 && digits.back() == '5';
}

// glibc's %#g drops the trailing zeros when rounding carries into the next
// power of ten ("%#g" of 999999.9 gives "1.e+06"); C and msvcrt keep all
// `precision` significant digits.
bool KeepsSignificantDigits(const std::string& text, double value, int precision) {
    if (value == 0) return true;
    const std::string mantissa = text.substr(0, text.find_first_of("eE"));
    std::string digits;
    for (const char c : mantissa)
        if (c >= '0' && c <= '9') digits += c;
    digits.erase(0, digits.find_first_not_of('0'));
    const size_t wanted = precision < 0 ? 6 : precision == 0 ? 1 : static_cast<size_t>(precision);
    return digits.size() == wanted;
}

// Where glibc writes a two-digit exponent msvcrt writes three.
bool HasShortExponent(const std::string& text) {
    const size_t mark = text.find_first_of("eE");
    if (mark == std::string::npos) return false;
    const size_t end = text.find_first_not_of("0123456789", mark + 2);
    return (end == std::string::npos ? text.size() : end) - (mark + 2) < 3;
}

// ---------------------------------------------------------------- building a format

enum class Locale { kNull, kC, kRussian };

_locale_t LocaleObject(Locale locale) {
    static _locale_t c = _create_locale(LC_ALL, "C");
    static _locale_t russian = _create_locale(LC_ALL, "Russian");
    if (locale == Locale::kC) return c;
    return locale == Locale::kRussian ? russian : nullptr;
}

// The text of a format that reads no argument, as the emulation gives it
// alone; within a longer format it must give the same.
template <typename Char>
std::u16string AloneText(const std::basic_string<Char>& format, Locale locale) {
    const int length = Measured<Char>(LocaleObject(locale), format.c_str());
    if (length < 0) fuzz::Fail("an argument-free conversion formats", fuzz::Printable(format));
    std::vector<Char> buffer(static_cast<size_t>(length) + 1);
    Emulated<Char>(buffer.data(), buffer.size(), LocaleObject(locale), format.c_str());
    std::u16string text;
    for (size_t i = 0; i < static_cast<size_t>(length); ++i)
        text += static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(buffer[i]));
    return text;
}

struct Built {
    std::string format;          // the emulated format; ASCII except literal text
    std::u16string wide_format;  // the same for the wide formatter
    std::u16string expected;     // the units it gives
};

class Builder {
public:
    Builder(FuzzedDataProvider& input, bool wide, Locale locale, size_t schema)
        : in_(input), wide_(wide), locale_(locale), schema_(kSchemas[schema]) {}

    // False when no argument value could be found on which both sides agree.
    bool Build(Built* built, std::vector<Argument>* args) {
        args_.assign(kSlots, Argument{});
        for (size_t pieces = in_.ConsumeIntegralInRange<size_t>(1, 8); pieces > 0; --pieces) {
            if (in_.ConsumeIntegralInRange<int>(0, 2) == 0) Literal();
            if (in_.ConsumeIntegralInRange<int>(0, 5) == 0) NotAConversion();
            if (slot_ < kSlots && in_.ConsumeIntegralInRange<int>(0, 3) != 0 && !Conversion())
                return false;
        }
        if (in_.ConsumeBool()) Literal();
        built->expected = expected_;
        built->format = format_;
        built->wide_format = wide_format_;
        *args = args_;
        return true;
    }

private:
    // Text of the format's own width without '%', or "%%".
    void Literal() {
        for (size_t n = in_.ConsumeIntegralInRange<size_t>(1, 6); n > 0; --n) {
            if (in_.ConsumeIntegralInRange<int>(0, 15) == 0) {
                Append("%%", u"%");
                continue;
            }
            const auto unit =
                wide_ ? in_.ConsumeIntegralInRange<char16_t>(1, 0xFFFF)
                      : static_cast<char16_t>(in_.ConsumeIntegralInRange<unsigned>(1, 0xFF));
            if (unit == u'%') continue;
            if (wide_) {
                wide_format_ += unit;
            } else {
                format_ += static_cast<char>(unit);
            }
            expected_ += unit;
        }
    }

    // '%', options and sizes, then a character that is no conversion: msvcrt
    // prints that character and what follows as text, and reads no argument.
    // Its text is the emulation's own (no reference has these), checked to be
    // the same alone and within the format.
    void NotAConversion() {
        static constexpr char kOptions[] = "-+ #0123456789.hlwIjztLFN";
        static constexpr char kEnds[] = "yqbkmrvBHJKMOPQRTUVWY!&'(),:;<=>?@[]^_`{|}~";
        std::string piece = "%";
        for (size_t n = in_.ConsumeIntegralInRange<size_t>(0, 5); n > 0; --n)
            piece += kOptions[in_.ConsumeIntegralInRange<size_t>(0, sizeof kOptions - 2)];
        piece += kEnds[in_.ConsumeIntegralInRange<size_t>(0, sizeof kEnds - 2)];
        Append(piece, wide_ ? AloneText(std::u16string(piece.begin(), piece.end()), locale_)
                            : AloneText(piece, locale_));
    }

    void Append(const std::string& ascii, const std::u16string& expected) {
        format_ += ascii;
        wide_format_.append(ascii.begin(), ascii.end());
        expected_ += expected;
    }

    bool IsInt(size_t slot) const { return slot < kSlots && schema_[slot] == Slot::kInt; }

    // The largest unit that strings and characters of the other width, or of
    // the wide formatter's own width, may hold so that the reference gives them.
    unsigned CrossLimit() const { return locale_ == Locale::kRussian ? 0x7F : 0xFF; }

    bool Conversion() {
        // '*' width and precision come from the int slots before the value's.
        const bool star_width = IsInt(slot_) && slot_ + 1 < kSlots && in_.ConsumeBool();
        const size_t after_width = slot_ + (star_width ? 1 : 0);
        const bool star_precision =
            IsInt(after_width) && after_width + 1 < kSlots && in_.ConsumeBool();
        const size_t value_slot = after_width + (star_precision ? 1 : 0);
        const Slot kind = schema_[value_slot];
        Argument& value = args_[value_slot];

        std::string emulated_size, glibc_size, flags_allowed;
        char conversion = 0;
        char glibc_conversion = 0;
        bool character = false;
        switch (kind) {
            case Slot::kInt: {
                character = in_.ConsumeIntegralInRange<int>(0, 5) == 0;
                if (character) {
                    // Narrow or wide characters, whichever the format's width.
                    static const char* const kChars[] = {"c", "hc", "C", "lc", "wc", "hC"};
                    const std::string chosen = in_.PickValueInArray(kChars);
                    emulated_size = chosen.substr(0, chosen.size() - 1);
                    conversion = chosen.back();
                    glibc_conversion = 'c';
                    const bool wide_char = emulated_size == "l" || emulated_size == "w" ||
                                           (emulated_size.empty() && (conversion == 'C') != wide_);
                    const bool same_width = wide_char == wide_;
                    value.i = !wide_ && same_width
                                  ? in_.ConsumeIntegralInRange<int>(-300, 600)
                                  : static_cast<int>(in_.ConsumeIntegralInRange<unsigned>(
                                        0, wide_ && same_width ? 0xFF : CrossLimit()));
                    flags_allowed = "-+ ";
                    break;
                }
                static const char* const kSizes[][2] = {{"", ""},  {"h", "h"}, {"hh", "h"},
                                                        {"l", ""}, {"w", ""},  {"I32", ""},
                                                        {"L", ""}, {"F", ""},  {"N", ""}};
                const auto& size = kSizes[in_.ConsumeIntegralInRange<size_t>(0, 8)];
                emulated_size = size[0];
                glibc_size = size[1];
                value.i = in_.ConsumeIntegral<int>();
                break;
            }
            case Slot::kInt64: {
                emulated_size = in_.ConsumeBool() ? "ll" : "I64";
                glibc_size = "ll";
                value.ll = in_.ConsumeIntegral<long long>();
                break;
            }
            case Slot::kSize: {
                static const char* const kSizes[] = {"z", "t", "I"};
                emulated_size = in_.PickValueInArray(kSizes);
                glibc_size = "z";
                value.z = in_.ConsumeIntegral<size_t>();
                break;
            }
            case Slot::kDouble: {
                static const char kConversions[] = {'f', 'e', 'E', 'g', 'G'};
                conversion = glibc_conversion = in_.PickValueInArray(kConversions);
                static const char* const kSizes[] = {"", "l", "L", "F", "N"};
                emulated_size = in_.PickValueInArray(kSizes);
                glibc_size = emulated_size == "l" ? "l" : "";
                value.d = in_.ConsumeBool() ? in_.ConsumeFloatingPoint<double>()
                                            : in_.ConsumeFloatingPointInRange(-1e6, 1e6);
                if (!std::isfinite(value.d)) value.d = 1.5;
                flags_allowed = "-+ #0";
                break;
            }
            case Slot::kNarrow:
            case Slot::kWide: {
                // %s takes the format's width, %S the other; h narrows, l and w widen.
                const bool wide_text = kind == Slot::kWide;
                static const char* const kNarrowConversions[2][3] = {{"s", "hs", "hS"},
                                                                     {"S", "hs", "hS"}};
                static const char* const kWideConversions[2][3] = {{"S", "ls", "ws"},
                                                                   {"s", "ls", "lS"}};
                const std::string chosen = in_.PickValueInArray(
                    wide_text ? kWideConversions[wide_] : kNarrowConversions[wide_]);
                emulated_size = chosen.substr(0, chosen.size() - 1);
                conversion = chosen.back();
                glibc_conversion = 's';
                const unsigned limit = !wide_ && !wide_text ? 0xFF
                                       : wide_ && wide_text ? 0xFF
                                                            : CrossLimit();
                for (size_t n = in_.ConsumeIntegralInRange<size_t>(0, 12); n > 0; --n) {
                    const auto unit = in_.ConsumeIntegralInRange<unsigned>(1, limit);
                    if (wide_text)
                        value.wide += static_cast<char16_t>(unit);
                    else
                        value.narrow += static_cast<char>(unit);
                }
                flags_allowed = "-+ ";
                break;
            }
        }
        const bool integer = conversion == 0;
        if (integer) {
            static const char kConversions[] = {'d', 'i', 'u', 'o', 'x', 'X'};
            conversion = glibc_conversion = in_.PickValueInArray(kConversions);
            flags_allowed =
                conversion == 'o' || conversion == 'x' || conversion == 'X' ? "-+ #0" : "-+ 0";
        }

        // Precision: none, literal or '*'. msvcrt prints nothing for %.0c,
        // pads integers with '0' even with a precision, and prints nothing for
        // %#.0o of zero, so those combinations are not made.
        int stars[2] = {0, 0};
        int star_count = 0;
        int precision_value = -1;  // none
        std::string width, precision;
        if (star_width) {
            stars[star_count++] = args_[slot_].i = in_.ConsumeIntegralInRange<int>(-120, 120);
            width = "*";
        } else if (in_.ConsumeBool()) {
            width = std::to_string(in_.ConsumeIntegralInRange<int>(1, 120));
        }
        if (star_precision) {
            int p = in_.ConsumeIntegralInRange<int>(-5, 120);
            if (character && p == 0) p = 1;
            stars[star_count++] = args_[after_width].i = p;
            precision = ".*";
            precision_value = p < 0 ? -1 : p;
        } else if (in_.ConsumeBool()) {
            precision_value = in_.ConsumeIntegralInRange<int>(character ? 1 : 0, 120);
            precision = precision_value == 0 && in_.ConsumeBool()
                            ? "."
                            : "." + std::to_string(precision_value);
        }
        std::string flags;
        for (size_t n = in_.ConsumeIntegralInRange<size_t>(0, 3); n > 0; --n) {
            const char flag =
                flags_allowed[in_.ConsumeIntegralInRange<size_t>(0, flags_allowed.size() - 1)];
            if (integer && flag == '0' && precision_value >= 0) continue;
            if (integer && flag == '#' && conversion == 'o' && precision_value == 0) continue;
            flags += flag;
        }

        const std::string options = flags + width + precision;
        const std::string glibc_spec = "%" + options + glibc_size + glibc_conversion;
        std::string reference = Glibc(glibc_spec, stars, star_count, value, kind);
        const bool alternate_general =
            (conversion == 'g' || conversion == 'G') && flags.find('#') != std::string::npos;
        for (int attempt = 0;
             kind == Slot::kDouble &&
             (IsTie(value.d, conversion, precision_value) ||
              (alternate_general && !KeepsSignificantDigits(reference, value.d, precision_value)));
             ++attempt) {
            if (attempt == 4) return false;
            value.d = IsTie(value.d, conversion, precision_value) ? std::nextafter(value.d, 0.0)
                                                                  : value.d / 3;
            reference = Glibc(glibc_spec, stars, star_count, value, kind);
        }
        if (kind == Slot::kDouble && HasShortExponent(reference)) {
            // The third exponent digit, in a field one unit narrower, so
            // that the padding comes out as with three digits.
            int narrower[2] = {stars[0], stars[1]};
            std::string narrower_spec = glibc_spec;
            if (star_width) {
                narrower[0] += stars[0] > 0 ? -1 : stars[0] < 0 ? 1 : 0;
            } else if (!width.empty()) {
                const int w = std::atoi(width.c_str()) - 1;
                narrower_spec = "%" + flags + (w > 0 ? std::to_string(w) : "") + precision +
                                glibc_size + glibc_conversion;
            }
            reference = Glibc(narrower_spec, narrower, star_count, value, kind);
            reference.insert(reference.find_first_of("eE") + 2, 1, '0');
        }
        if (kind == Slot::kDouble && locale_ == Locale::kRussian)
            for (char& c : reference)
                if (c == '.') c = ',';
        std::u16string units;
        for (const char byte : reference)
            units += static_cast<char16_t>(static_cast<unsigned char>(byte));
        Append("%" + options + emulated_size + conversion, units);
        slot_ = value_slot + 1;
        return true;
    }

    FuzzedDataProvider& in_;
    const bool wide_;
    const Locale locale_;
    const Slot* const schema_;
    size_t slot_ = 0;
    std::vector<Argument> args_;
    std::string format_;
    std::u16string wide_format_;
    std::u16string expected_;
};

// ---------------------------------------------------------------- the contract

template <typename Char>
void CheckCall(const std::basic_string<Char>& format, const std::u16string& expected, size_t count,
               size_t schema, const std::vector<Argument>& args, Locale locale,
               const std::string& shown_format) {
    constexpr Char kSentinel = static_cast<Char>(0x5A);
    const _locale_t object = LocaleObject(locale);
    // Exactly `count` units, so that ASan sees a write past them.
    std::unique_ptr<Char[]> buffer(new Char[count]);
    for (size_t i = 0; i < count; ++i) buffer[i] = kSentinel;
    const int result = WithArguments(schema, args, [&](auto... values) {
        return Emulated<Char>(buffer.get(), count, object, format.c_str(), values...);
    });

    std::u16string got;
    for (size_t i = 0; i < count; ++i)
        got += static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(buffer[i]));
    const size_t length = expected.size();
    const std::string detail =
        std::string(sizeof(Char) == 1 ? "narrow" : "wide") + " format \"" + shown_format +
        "\", locale " + std::to_string(static_cast<int>(locale)) + ", count " +
        std::to_string(count) + ", result " + std::to_string(result) + "\nexpected \"" +
        fuzz::Printable(expected) + "\" (" + std::to_string(length) + ")\nbuffer   \"" +
        fuzz::Printable(got) + "\"";
    if (length <= count) {
        fuzz::Check(result == static_cast<int>(length), "a text that fits gives its length",
                    detail);
        fuzz::Check(got.compare(0, length, expected) == 0, "the buffer holds the text", detail);
        if (length < count) {
            fuzz::Check(got[length] == 0, "a NUL follows the text when there is room", detail);
            fuzz::Check(got.find_first_not_of(kSentinel, length + 1) == std::u16string::npos,
                        "nothing is written after the NUL", detail);
        }
    } else {
        fuzz::Check(result == -1, "a text that does not fit gives -1", detail);
        fuzz::Check(got == expected.substr(0, count), "the buffer holds the text's first units",
                    detail);
    }
    const int measured = WithArguments(schema, args, [&](auto... values) {
        return Measured<Char>(object, format.c_str(), values...);
    });
    fuzz::Check(measured == static_cast<int>(length), "measuring gives the length",
                detail + "\nmeasured " + std::to_string(measured));
    const int null_buffer = WithArguments(schema, args, [&](auto... values) {
        return Emulated<Char>(nullptr, count, object, format.c_str(), values...);
    });
    fuzz::Check(null_buffer == static_cast<int>(length), "a null buffer only measures",
                detail + "\nwith a null buffer " + std::to_string(null_buffer));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool wide = input.ConsumeBool();
    const Locale locale = input.PickValueInArray({Locale::kNull, Locale::kC, Locale::kRussian});
    const size_t schema = input.ConsumeIntegralInRange<size_t>(0, 1);
    const int fit = input.ConsumeIntegralInRange<int>(0, 5);
    const size_t slack = input.ConsumeIntegralInRange<size_t>(0, 64);

    Built built;
    std::vector<Argument> args;
    if (!Builder(input, wide, locale, schema).Build(&built, &args)) return -1;

    // Around the exact fit, where the contract changes, and anywhere below or above.
    const size_t length = built.expected.size();
    size_t count = length;
    switch (fit) {
        case 0:
            break;
        case 1:
            count = length > 0 ? length - 1 : 0;
            break;
        case 2:
            count = length + 1;
            break;
        case 3:
            count = length > slack ? length - slack : 0;
            break;
        default:
            count = length + slack;
    }
    if (wide)
        CheckCall(built.wide_format, built.expected, count, schema, args, locale,
                  fuzz::Printable(built.wide_format));
    else
        CheckCall(built.format, built.expected, count, schema, args, locale,
                  fuzz::Printable(built.format));
    return 0;
}
