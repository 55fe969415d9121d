// Bounded printf-style formatting of the emulated C run-time, narrow and
// UTF-16, as msvcrt formats: the contract is in crt.h. One template serves
// both widths; text of the other width goes through the locale's code page.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "crt/crt_locale.h"

namespace {

using Locale = win32emu_crt_locale;

// ---------------------------------------------------------------- output

// Where the units of one call go: a buffer of `capacity` units, or nowhere
// when the call only measures. Once a unit does not fit the output is full
// and takes nothing more.
template <typename Char>
class Output {
public:
    Output(Char* buffer, size_t capacity)
        : buffer_(buffer), capacity_(buffer != nullptr ? capacity : SIZE_MAX) {}

    // Appends `text`, whose units are of the output's width or ASCII.
    template <typename Unit>
    void Put(std::basic_string_view<Unit> text) {
        const size_t n = Room(text.size());
        if (buffer_ != nullptr)
            for (size_t i = 0; i < n; ++i) buffer_[length_ + i] = static_cast<Char>(text[i]);
        length_ += n;
    }
    void Put(std::string_view text) { Put<char>(text); }
    void Repeat(char unit, size_t count) {
        const size_t n = Room(count);
        if (buffer_ != nullptr)
            for (size_t i = 0; i < n; ++i) buffer_[length_ + i] = static_cast<Char>(unit);
        length_ += n;
    }

    bool full() const { return full_; }
    size_t length() const { return length_; }

    // The call's result: the length, or -1 when the text did not fit or
    // `failed`. Terminates the text when there is room.
    int Finish(bool failed) {
        if (full_) return -1;
        if (buffer_ != nullptr && length_ < capacity_) buffer_[length_] = 0;
        if (failed || length_ > INT_MAX) return -1;
        return static_cast<int>(length_);
    }

private:
    // How many of `wanted` units still fit; marks the output full when not all.
    size_t Room(size_t wanted) {
        const size_t room = capacity_ - length_;
        if (wanted <= room) return wanted;
        full_ = true;
        return room;
    }

    Char* buffer_;
    size_t capacity_;
    size_t length_ = 0;
    bool full_ = false;
};

// ---------------------------------------------------------------- conversion options

// The variable arguments in a struct: helpers take it by reference, which a
// va_list itself does not allow on every ABI.
struct Arguments {
    va_list list;
};

struct Options {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    size_t width = 0;
    int precision = -1;  // none given
    bool is_short = false;
    bool is_long = false;  // l or w: wide strings and characters
    bool is_int64 = false;
    bool is_pointer_sized = false;
};

template <typename Char>
bool IsIntegerConversion(Char c) {
    return c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x' || c == 'X';
}

template <typename Char>
const Char* ParseFlags(const Char* p, Options& options) {
    for (;; ++p) {
        switch (*p) {
            case '-':
                options.left = true;
                break;
            case '+':
                options.plus = true;
                break;
            case ' ':
                options.space = true;
                break;
            case '#':
                options.alternate = true;
                break;
            case '0':
                options.zero = true;
                break;
            default:
                return p;
        }
    }
}

// Reads decimal digits, saturating at INT_MAX.
template <typename Char>
const Char* ParseNumber(const Char* p, int* value) {
    long long n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) n = std::min<long long>(n * 10 + (*p - '0'), INT_MAX);
    *value = static_cast<int>(n);
    return p;
}

// A negative width from '*' left-aligns the field.
template <typename Char>
const Char* ParseWidth(const Char* p, Arguments& args, Options& options) {
    int width = 0;
    if (*p == '*') {
        width = va_arg(args.list, int);
        ++p;
    } else {
        p = ParseNumber(p, &width);
    }
    if (width < 0) options.left = true;
    options.width = width < 0 ? 0u - static_cast<unsigned>(width) : static_cast<unsigned>(width);
    return p;
}

// `p` follows the '.'; no digits mean 0, a negative precision from '*' none.
template <typename Char>
const Char* ParsePrecision(const Char* p, Arguments& args, Options& options) {
    if (*p != '*') return ParseNumber(p, &options.precision);
    const int precision = va_arg(args.list, int);
    options.precision = precision < 0 ? -1 : precision;
    return p + 1;
}

// The last of h and l/w decides the width of strings and characters; ll, I64
// and j make integers 64-bit whatever else is given. I, z and t are sizes only
// before an integer conversion.
template <typename Char>
const Char* ParseSize(const Char* p, Options& options) {
    for (;;) {
        switch (*p) {
            case 'h':
                options.is_short = true;
                options.is_long = false;
                ++p;
                break;
            case 'l':
                if (p[1] == 'l') {
                    options.is_int64 = true;
                    p += 2;
                    break;
                }
                [[fallthrough]];
            case 'w':
                options.is_long = true;
                options.is_short = false;
                ++p;
                break;
            case 'j':
                options.is_int64 = true;
                ++p;
                break;
            case 'z':
            case 't':
                if (!IsIntegerConversion(p[1])) return p;  // the conversion character
                options.is_pointer_sized = true;
                ++p;
                break;
            case 'L':
            case 'F':
            case 'N':
                ++p;
                break;
            case 'I':
                if (p[1] == '6' && p[2] == '4') {
                    options.is_int64 = true;
                    p += 3;
                } else if (p[1] == '3' && p[2] == '2') {
                    options.is_int64 = options.is_pointer_sized = false;
                    p += 3;
                } else if (IsIntegerConversion(p[1])) {
                    options.is_pointer_sized = true;
                    ++p;
                } else {
                    return p;  // the 'I' is the conversion character
                }
                break;
            default:
                return p;
        }
    }
}

// Reads the options of the conversion that `p` (just after the '%') starts;
// returns where its conversion character is.
template <typename Char>
const Char* ParseOptions(const Char* p, Arguments& args, Options& options) {
    p = ParseWidth(ParseFlags(p, options), args, options);
    if (*p == '.') p = ParsePrecision(p + 1, args, options);
    return ParseSize(p, options);
}

// ---------------------------------------------------------------- fields

// The text of one conversion before it is padded to the width. Zero padding
// goes between `prefix` and the rest.
template <typename Unit>
struct Field {
    std::string_view prefix;  // sign or radix prefix
    size_t leading_zeros = 0;
    std::basic_string_view<Unit> body;
    size_t trailing_zeros = 0;
    std::string_view suffix;  // exponent

    size_t Length() const {
        return prefix.size() + leading_zeros + body.size() + trailing_zeros + suffix.size();
    }
};

// A field of text alone.
template <typename Unit>
Field<Unit> TextField(std::basic_string_view<Unit> body) {
    Field<Unit> field;
    field.body = body;
    return field;
}

size_t PadLength(const Options& options, size_t length) {
    return options.width > length ? options.width - length : 0;
}

// Writes `field` with `pad` units of padding: left-aligned with spaces after
// it, else with zeros after the prefix when '0' is given and `zero_padding`
// applies to the conversion, else with spaces before it.
template <typename Char, typename Unit>
void EmitPadded(Output<Char>& out, const Options& options, const Field<Unit>& field,
                bool zero_padding, size_t pad) {
    const bool zeros = options.zero && zero_padding && !options.left;
    if (!options.left && !zeros) out.Repeat(' ', pad);
    out.Put(field.prefix);
    out.Repeat('0', field.leading_zeros + (zeros ? pad : 0));
    out.Put(field.body);
    out.Repeat('0', field.trailing_zeros);
    out.Put(field.suffix);
    if (options.left) out.Repeat(' ', pad);
}

// Writes `field` padded to the width.
template <typename Char, typename Unit>
void Emit(Output<Char>& out, const Options& options, const Field<Unit>& field, bool zero_padding) {
    EmitPadded(out, options, field, zero_padding, PadLength(options, field.Length()));
}

std::string_view SignPrefix(const Options& options, bool negative) {
    if (negative) return "-";
    if (options.plus) return "+";
    return options.space ? " " : "";
}

// ---------------------------------------------------------------- integers

int64_t SignedArgument(Arguments& args, const Options& options) {
    if (options.is_int64) return va_arg(args.list, long long);
    if (options.is_pointer_sized) return va_arg(args.list, intptr_t);
    const int value = va_arg(args.list, int);
    return options.is_short ? static_cast<short>(value) : value;
}

uint64_t UnsignedArgument(Arguments& args, const Options& options) {
    if (options.is_int64) return va_arg(args.list, unsigned long long);
    if (options.is_pointer_sized) return va_arg(args.list, uintptr_t);
    const unsigned value = va_arg(args.list, unsigned);
    return options.is_short ? static_cast<unsigned short>(value) : value;
}

// The digits of `value`, none for zero.
std::string Digits(uint64_t value, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    for (; value != 0; value /= base) digits.insert(digits.begin(), set[value % base]);
    return digits;
}

unsigned Base(char conversion) {
    if (conversion == 'o') return 8;
    return conversion == 'x' || conversion == 'X' ? 16 : 10;
}

// The precision is the least count of digits; a zero with precision 0 has
// none. '#' marks non-zero octal values with a leading zero and hexadecimal
// ones with 0x; '0' pads with zeros even when a precision is given.
template <typename Char>
void FormatInteger(Output<Char>& out, const Options& options, char conversion, Arguments& args) {
    uint64_t magnitude = 0;
    std::string_view prefix;
    if (conversion == 'd' || conversion == 'i') {
        const int64_t value = SignedArgument(args, options);
        magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        prefix = SignPrefix(options, value < 0);
    } else {
        magnitude = UnsignedArgument(args, options);
    }
    const unsigned base = Base(conversion);
    const std::string digits = Digits(magnitude, base, conversion == 'X');
    const size_t minimum = options.precision < 0 ? 1 : static_cast<size_t>(options.precision);
    size_t zeros = minimum > digits.size() ? minimum - digits.size() : 0;
    if (options.alternate && magnitude != 0) {
        if (conversion == 'o' && zeros == 0) zeros = 1;
        if (base == 16) prefix = conversion == 'X' ? "0X" : "0x";
    }
    Emit(out, options, Field<char>{prefix, zeros, digits, 0, {}}, true);
}

// A pointer is text: all its digits, "0X" before them with '#'; the precision
// cuts the text and '0' does not pad it.
template <typename Char>
void FormatPointer(Output<Char>& out, const Options& options, Arguments& args) {
    const auto value = reinterpret_cast<uintptr_t>(va_arg(args.list, void*));
    std::string text = Digits(value, 16, true);
    text.insert(0, 2 * sizeof(void*) - text.size(), '0');
    if (options.alternate) text.insert(0, "0X");
    if (options.precision >= 0 && static_cast<size_t>(options.precision) < text.size())
        text.resize(static_cast<size_t>(options.precision));
    Emit(out, options, TextField<char>(text), false);
}

// %n stores into an int, a short with h, a 64-bit integer with ll, I64 or j.
template <typename Char>
void StoreCount(const Output<Char>& out, const Options& options, Arguments& args) {
    if (options.is_int64)
        *va_arg(args.list, long long*) = static_cast<long long>(out.length());
    else if (options.is_short)
        *va_arg(args.list, short*) = static_cast<short>(out.length());
    else
        *va_arg(args.list, int*) = static_cast<int>(out.length());
}

// ---------------------------------------------------------------- exact decimal digits

// A finite non-negative value as decimal digits: value = d.ddd × 10^exponent,
// `digits` without trailing zeros, "0" for zero.
struct Decimal {
    std::string digits = "0";
    int exponent = 0;

    bool IsZero() const { return digits == "0"; }
    // The digit for 10^power.
    char DigitAt(long long power) const {
        const long long index = exponent - power;
        if (index < 0 || index >= static_cast<long long>(digits.size())) return '0';
        return digits[static_cast<size_t>(index)];
    }
    // The power of ten of the last digit.
    long long LowestPower() const { return exponent - static_cast<long long>(digits.size()) + 1; }
};

// A non-negative integer in limbs of nine decimal digits, least significant first.
class BigDecimal {
public:
    explicit BigDecimal(uint64_t value) {
        do {
            limbs_.push_back(static_cast<uint32_t>(value % kBase));
            value /= kBase;
        } while (value != 0);
    }

    // `factor` times `count`; `factor` below 2^32 keeps each step in 64 bits.
    void MultiplyByPower(uint32_t factor, int count) {
        for (int i = 0; i < count; ++i) MultiplyBy(factor);
    }

    std::string ToString() const {
        std::string text = std::to_string(limbs_.back());
        for (size_t i = limbs_.size() - 1; i-- > 0;) {
            const std::string limb = std::to_string(limbs_[i]);
            text.append(9 - limb.size(), '0').append(limb);
        }
        return text;
    }

private:
    static constexpr uint64_t kBase = 1000000000;

    void MultiplyBy(uint32_t factor) {
        uint64_t carry = 0;
        for (uint32_t& limb : limbs_) {
            const uint64_t product = uint64_t{limb} * factor + carry;
            limb = static_cast<uint32_t>(product % kBase);
            carry = product / kBase;
        }
        for (; carry != 0; carry /= kBase) limbs_.push_back(static_cast<uint32_t>(carry % kBase));
    }

    std::vector<uint32_t> limbs_;
};

void StripTrailingZeros(Decimal& d) {
    const size_t last = d.digits.find_last_not_of('0');
    if (last == std::string::npos)
        d = Decimal{};  // nothing but zeros
    else
        d.digits.resize(last + 1);
}

// Every digit of a finite non-negative double. The value is mantissa × 2^shift;
// for a negative shift that is mantissa × 5^-shift × 10^shift, an integer
// times a power of ten.
Decimal ExactDecimal(double value) {
    if (value == 0) return Decimal{};
    int binary_exponent = 0;
    const double fraction = std::frexp(value, &binary_exponent);
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    const int shift = binary_exponent - 53;
    BigDecimal number(mantissa);
    constexpr int kTwoStep = 29;  // 2^29 and 5^13 are below 2^32
    constexpr int kFiveStep = 13;
    if (shift >= 0) {
        number.MultiplyByPower(1u << kTwoStep, shift / kTwoStep);
        number.MultiplyByPower(2, shift % kTwoStep);
    } else {
        number.MultiplyByPower(1220703125u, -shift / kFiveStep);
        number.MultiplyByPower(5, -shift % kFiveStep);
    }
    Decimal d;
    d.digits = number.ToString();
    d.exponent = static_cast<int>(d.digits.size()) - 1 + (shift < 0 ? shift : 0);
    StripTrailingZeros(d);
    return d;
}

// Keeps the first `count` digits, rounding half away from zero: the value is
// exact, so a first dropped digit of 5 or more rounds up. No digit kept
// leaves zero, or 1 at the next power when the first digit rounds up.
void RoundToDigits(Decimal& d, long long count) {
    if (d.IsZero() || count >= static_cast<long long>(d.digits.size())) return;
    if (count < 0) {
        d = Decimal{};
        return;
    }
    const bool up = d.digits[static_cast<size_t>(count)] >= '5';
    d.digits.resize(static_cast<size_t>(count));
    if (up) {
        while (!d.digits.empty() && d.digits.back() == '9') d.digits.pop_back();
        if (d.digits.empty()) {
            d.digits = "1";
            ++d.exponent;
        } else {
            ++d.digits.back();
        }
    }
    StripTrailingZeros(d);
}

// ---------------------------------------------------------------- floating point

// The text of a finite value's digits: `body` holds what the digits give,
// `trailing_zeros` the fraction digits past them.
struct NumberText {
    std::string body;
    size_t trailing_zeros = 0;
    std::string suffix;
};

// %f of a value already rounded to `precision` fraction digits.
NumberText FixedDigits(const Decimal& d, long long precision, bool point, char decimal_point) {
    NumberText text;
    for (long long power = std::max(d.exponent, 0); power >= 0; --power)
        text.body += d.DigitAt(power);
    if (precision > 0 || point) text.body += decimal_point;
    const long long shown = std::min(precision, std::max(0LL, -d.LowestPower()));
    for (long long power = -1; power >= -shown; --power) text.body += d.DigitAt(power);
    text.trailing_zeros = static_cast<size_t>(precision - shown);
    return text;
}

// %e of a value already rounded to 1 + `precision` digits.
NumberText ScientificDigits(const Decimal& d, long long precision, bool point, char decimal_point,
                            char e) {
    NumberText text;
    text.body += d.digits[0];
    if (precision > 0 || point) text.body += decimal_point;
    const size_t shown = std::min(static_cast<size_t>(precision), d.digits.size() - 1);
    text.body.append(d.digits, 1, shown);
    text.trailing_zeros = static_cast<size_t>(precision) - shown;
    const int exponent = d.IsZero() ? 0 : d.exponent;
    const std::string magnitude = std::to_string(exponent < 0 ? -exponent : exponent);
    text.suffix = std::string(1, e) + (exponent < 0 ? '-' : '+');
    text.suffix.append(magnitude.size() < 3 ? 3 - magnitude.size() : 0, '0').append(magnitude);
    return text;
}

// %g: precision significant digits (6 when none is given, 1 for 0), in the
// %e form when the exponent is below -4 or not below the precision; trailing
// zeros and a bare point go unless '#' keeps them.
NumberText GeneralDigits(Decimal d, const Options& options, char decimal_point, char e) {
    const long long precision = options.precision < 0 ? 6 : std::max(options.precision, 1);
    RoundToDigits(d, precision);
    const long long exponent = d.IsZero() ? 0 : d.exponent;
    const auto significant = static_cast<long long>(d.digits.size());
    if (exponent < -4 || exponent >= precision) {
        const long long shown = options.alternate ? precision - 1 : significant - 1;
        return ScientificDigits(d, shown, options.alternate, decimal_point, e);
    }
    const long long shown =
        options.alternate ? precision - 1 - exponent : std::max(significant - 1 - exponent, 0LL);
    return FixedDigits(d, shown, options.alternate, decimal_point);
}

NumberText FiniteDigits(double magnitude, const Options& options, char conversion,
                        char decimal_point) {
    Decimal d = ExactDecimal(magnitude);
    const int precision = options.precision < 0 ? 6 : options.precision;
    const bool upper = conversion == 'E' || conversion == 'G';
    switch (conversion) {
        case 'f':
            RoundToDigits(d, d.exponent + 1LL + precision);
            return FixedDigits(d, precision, options.alternate, decimal_point);
        case 'e':
        case 'E':
            RoundToDigits(d, 1LL + precision);
            return ScientificDigits(d, precision, options.alternate, decimal_point,
                                    upper ? 'E' : 'e');
        default:
            return GeneralDigits(d, options, decimal_point, upper ? 'E' : 'e');
    }
}

// The letters of an infinity or NaN after its leading "1.": msvcrt keeps the
// fraction digits of the precision from them, rounding the last one up (its
// character code, as if it were a digit) when the next is '5' or above.
// Returns how many zeros fill the precision past them.
size_t SpecialFraction(std::string& letters, long long keep) {
    if (keep >= static_cast<long long>(letters.size()))
        return static_cast<size_t>(keep) - letters.size();
    const auto kept = static_cast<size_t>(std::max(keep, 0LL));
    const bool up = letters[kept] >= '5';
    letters.resize(kept);
    if (up && !letters.empty()) ++letters.back();
    return 0;
}

// Infinities and NaNs: "1.#INF", "1.#QNAN", "-1.#IND" for NaNs with the sign
// bit, with the locale's decimal separator. %g shows all letters unless a
// precision is given, and fills with zeros only with '#'.
struct SpecialText {
    std::string body;  // "1" and the letters kept
    size_t fill = 0;   // zeros that complete the precision
    // What the fill counts for the width: for %e msvcrt counts the precision
    // less the letters, negative when the precision cuts letters off.
    long long counted_fill = 0;
    std::string_view suffix;
};

SpecialText SpecialDigits(const Options& options, char conversion, double value,
                          char decimal_point) {
    std::string letters = std::isinf(value) ? "#INF" : std::signbit(value) ? "#IND" : "#QNAN";
    const auto letter_count = static_cast<long long>(letters.size());
    SpecialText text;
    const bool general = conversion == 'g' || conversion == 'G';
    const int precision = options.precision < 0 ? 6 : options.precision;
    if (!general) {
        text.fill = SpecialFraction(letters, precision);
    } else if (options.precision > 0) {
        text.fill = SpecialFraction(letters, options.precision - 1LL);
        if (!options.alternate) text.fill = 0;
    }
    text.counted_fill = static_cast<long long>(text.fill);
    if (conversion == 'e' || conversion == 'E') {
        text.suffix = conversion == 'E' ? "E+000" : "e+000";
        text.counted_fill = precision - letter_count;
    }
    text.body = letters.empty() ? "1" : "1" + (decimal_point + letters);
    return text;
}

// A left-aligned field puts its padding before the exponent and the fill, as
// spaces, after it.
template <typename Char>
void FormatSpecial(Output<Char>& out, const Options& options, char conversion, double value,
                   char decimal_point) {
    const SpecialText text = SpecialDigits(options, conversion, value, decimal_point);
    const Field<char> field{SignPrefix(options, std::signbit(value)), 0, text.body, text.fill,
                            text.suffix};
    const long long counted =
        static_cast<long long>(field.Length() - text.fill) + text.counted_fill;
    const size_t pad = static_cast<long long>(options.width) > counted
                           ? static_cast<size_t>(static_cast<long long>(options.width) - counted)
                           : 0;
    if (!options.left) return EmitPadded(out, options, field, true, pad);
    out.Put(field.prefix);
    out.Put(field.body);
    out.Repeat(' ', pad);
    out.Put(field.suffix);
    out.Repeat(' ', text.fill);
}

template <typename Char>
void FormatFloat(Output<Char>& out, const Options& options, char conversion, Arguments& args,
                 const Locale& locale) {
    const double value = va_arg(args.list, double);
    if (!std::isfinite(value))
        return FormatSpecial(out, options, conversion, value, locale.decimal_point);
    const NumberText text =
        FiniteDigits(std::fabs(value), options, conversion, locale.decimal_point);
    const std::string_view sign = SignPrefix(options, std::signbit(value));
    Emit(out, options, Field<char>{sign, 0, text.body, text.trailing_zeros, text.suffix}, true);
}

// ---------------------------------------------------------------- text

// Appends `text` in the output's width; false when a unit has no byte in the
// locale's code page.
bool AppendText(std::string& out, std::string_view text, const Locale&) {
    out.append(text);
    return true;
}
bool AppendText(std::u16string& out, std::u16string_view text, const Locale&) {
    out.append(text);
    return true;
}
bool AppendText(std::u16string& out, std::string_view text, const Locale& locale) {
    for (const char byte : text) out += emu::internal::WideChar(locale, byte);
    return true;
}
bool AppendText(std::string& out, std::u16string_view text, const Locale& locale) {
    for (const char16_t unit : text) {
        const std::optional<char> byte = emu::internal::NarrowChar(locale, unit);
        if (!byte) return false;
        out += *byte;
    }
    return true;
}

// Whether a c, C, s or S conversion takes a wide argument.
template <typename Char>
bool TakesWide(const Options& options, bool upper_case) {
    if (options.is_short) return false;
    if (options.is_long) return true;
    constexpr bool wide_format = std::is_same_v<Char, char16_t>;
    return upper_case ? !wide_format : wide_format;
}

template <typename Unit>
size_t BoundedLength(const Unit* text, int precision) {
    const size_t limit = precision < 0 ? SIZE_MAX : static_cast<size_t>(precision);
    size_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return n;
}

// A string up to the precision; '0' pads it with zeros. When it cannot be
// converted msvcrt has already padded a right-aligned field, by the count of
// units the string has.
template <typename Char, typename Unit>
bool FormatString(Output<Char>& out, const Options& options, const Unit* text,
                  const Locale& locale) {
    static constexpr Unit kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (text == nullptr) text = kNull;
    const size_t length = BoundedLength(text, options.precision);
    if constexpr (std::is_same_v<Char, Unit>) {
        // Nothing to convert: the argument is written as it stands.
        Emit(out, options, TextField<Char>(std::basic_string_view<Char>(text, length)), true);
        return true;
    }
    std::basic_string<Char> converted;
    if (!AppendText(converted, std::basic_string_view<Unit>(text, length), locale)) {
        if (!options.left) out.Repeat(options.zero ? '0' : ' ', PadLength(options, length));
        errno = EILSEQ;
        return false;
    }
    Emit(out, options, TextField<Char>(converted), true);
    return true;
}

template <typename Char>
bool AppendCharacter(std::basic_string<Char>& text, int value, bool wide, const Locale& locale) {
    if (wide) {
        const auto unit = static_cast<char16_t>(value);
        return AppendText(text, std::u16string_view(&unit, 1), locale);
    }
    const auto byte = static_cast<char>(value);
    return AppendText(text, std::string_view(&byte, 1), locale);
}

// A character is a string of one unit, none with precision 0. One that the
// code page lacks prints nothing, padding included.
template <typename Char>
void FormatCharacter(Output<Char>& out, const Options& options, bool wide, Arguments& args,
                     const Locale& locale) {
    const int value = va_arg(args.list, int);
    std::basic_string<Char> text;
    if (options.precision != 0 && !AppendCharacter(text, value, wide, locale)) return;
    Emit(out, options, TextField<Char>(text), true);
}

template <typename Char>
bool FormatStringArgument(Output<Char>& out, const Options& options, bool wide, Arguments& args,
                          const Locale& locale) {
    if (wide) return FormatString(out, options, va_arg(args.list, const char16_t*), locale);
    return FormatString(out, options, va_arg(args.list, const char*), locale);
}

// ---------------------------------------------------------------- the format

enum class Result { kDone, kFailed, kNotAConversion };

template <typename Char>
Result Convert(Output<Char>& out, const Options& options, Char conversion, Arguments& args,
               const Locale& locale) {
    if (IsIntegerConversion(conversion)) {
        FormatInteger(out, options, static_cast<char>(conversion), args);
        return Result::kDone;
    }
    switch (conversion) {
        case 'c':
        case 'C':
            FormatCharacter(out, options, TakesWide<Char>(options, conversion == 'C'), args,
                            locale);
            return Result::kDone;
        case 's':
        case 'S': {
            const bool wide = TakesWide<Char>(options, conversion == 'S');
            const bool converted = FormatStringArgument(out, options, wide, args, locale);
            return converted ? Result::kDone : Result::kFailed;
        }
        case 'p':
            FormatPointer(out, options, args);
            return Result::kDone;
        case 'n':
            StoreCount(out, options, args);
            return Result::kDone;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            FormatFloat(out, options, static_cast<char>(conversion), args, locale);
            return Result::kDone;
        case 'a':
        case 'A':
            errno = EINVAL;
            return Result::kFailed;
        default:
            return Result::kNotAConversion;
    }
}

template <typename Char>
Result FormatAll(Output<Char>& out, const Char* p, Arguments& args, const Locale& locale) {
    while (*p != 0 && !out.full()) {
        if (*p != '%' || p[1] == '%') {
            out.Put(std::basic_string_view<Char>(p, 1));
            p += *p == '%' ? 2 : 1;
            continue;
        }
        Options options;
        const Char* conversion = ParseOptions(p + 1, args, options);
        if (*conversion == 0) break;
        const Result result = Convert(out, options, *conversion, args, locale);
        if (result == Result::kFailed) return result;
        // An unknown conversion character is read again as ordinary text.
        p = result == Result::kNotAConversion ? conversion : conversion + 1;
    }
    return Result::kDone;
}

template <typename Char>
int Format(Char* buffer, size_t count, const Char* format, _locale_t locale, va_list list) {
    if (format == nullptr) {
        errno = EINVAL;
        return -1;
    }
    Output<Char> out(buffer, count);
    Arguments args;
    va_copy(args.list, list);
    const Result result = FormatAll(out, format, args, emu::internal::CrtLocale(locale));
    va_end(args.list);
    return out.Finish(result == Result::kFailed);
}

}  // namespace

int _vsnprintf_l(char* buffer, size_t count, const char* format, _locale_t locale, va_list args) {
    return Format(buffer, count, format, locale, args);
}

int _vsnwprintf_l(WCHAR* buffer, size_t count, const WCHAR* format, _locale_t locale,
                  va_list args) {
    return Format(buffer, count, format, locale, args);
}

int _vscprintf_l(const char* format, _locale_t locale, va_list args) {
    return Format<char>(nullptr, 0, format, locale, args);
}

int _vscwprintf_l(const WCHAR* format, _locale_t locale, va_list args) {
    return Format<WCHAR>(nullptr, 0, format, locale, args);
}
