// Conversion between UTF-16 and the code pages that the library and its tests
// use: 1251 (Cyrillic), 1252 (Western European, which CP_ACP stands for here)
// and UTF-8. Other code pages fail with ERROR_INVALID_PARAMETER, as unknown
// ones do on Windows; flags Windows knows but the emulation does not apply
// fail with ERROR_NOT_SUPPORTED.
//
// The single-byte tables follow the code pages' definitions; the bytes that a
// definition leaves unassigned map to the C1 control of the same value, as on
// Windows. Every UTF-16 code unit becomes one byte, so a surrogate pair becomes
// two default characters. A unit without a byte gets a best-fit byte unless
// WC_NO_BEST_FIT_CHARS is given; of Windows' best-fit tables the emulation
// carries the Latin letters with diacritics (U+00C0..U+017F, their base
// letters) and fullwidth ASCII. Other units become the default character.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "core/cp1251.h"
#include "core/internal.h"

namespace {

using Bytes = std::string;
using Units = std::u16string;

bool HasFlagsBeyond(DWORD flags, DWORD known) { return (flags & ~known) != 0; }

// ---------------------------------------------------------------- single-byte pages

// Code page 1252, bytes 0x80..0x9F; bytes 0xA0..0xFF are U+00A0..U+00FF.
constexpr char16_t kCp1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// Bytes below 0x80 are ASCII; from 0x80 come `table`, then a run of
// consecutive units up to byte 0xFF.
struct SingleBytePage {
    const char16_t* table;
    unsigned table_size;
    char16_t run_start;
};

// The first 64 entries of the 1251 table; its bytes 0xC0..0xFF are the run U+0410..U+044F.
constexpr SingleBytePage kPage1251{emu::internal::cp1251::kUpperHalf, 64, 0x0410};
constexpr SingleBytePage kPage1252{kCp1252, 32, 0x00A0};

const SingleBytePage* FindPage(UINT code_page) {
    switch (code_page) {
        case 1251:
            return &kPage1251;
        case CP_ACP:
        case 1252:
            return &kPage1252;
        default:
            return nullptr;
    }
}

char16_t ToUnit(const SingleBytePage& page, unsigned char byte) {
    if (byte < 0x80) return byte;
    const unsigned index = byte - 0x80u;
    if (index < page.table_size) return page.table[index];
    return static_cast<char16_t>(page.run_start + (index - page.table_size));
}

std::optional<char> ToByte(const SingleBytePage& page, char16_t unit) {
    if (unit < 0x80) return static_cast<char>(unit);
    const unsigned run_length = 0x80 - page.table_size;
    if (unit >= page.run_start && unit < page.run_start + run_length)
        return static_cast<char>(0x80 + page.table_size + (unit - page.run_start));
    for (unsigned i = 0; i < page.table_size; ++i)
        if (page.table[i] == unit) return static_cast<char>(0x80 + i);
    return std::nullopt;
}

std::optional<char> BestFit(char16_t unit) {
    // Latin letters with a diacritic: their base letter (the same best fits in every page).
    if (unit >= 0xC0 && unit < 0x180 && emu::internal::cp1251::kLatinBestFit[unit - 0xC0] != '?')
        return emu::internal::cp1251::kLatinBestFit[unit - 0xC0];
    // Fullwidth ASCII, except the question mark: the platform reports that one as a
    // default character (measured under Wine).
    if (unit >= 0xFF01 && unit <= 0xFF5E && unit != 0xFF1F) return static_cast<char>(unit - 0xFEE0);
    return std::nullopt;
}

// ---------------------------------------------------------------- UTF-8

constexpr char16_t kReplacement = 0xFFFD;

bool IsSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

bool HasLoneSurrogate(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsSurrogate(text[i])) continue;
        const bool pair = text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        if (!pair) return true;
        ++i;
    }
    return false;
}

// Reads one UTF-8 sequence at `text[*pos]`. A well-formed one gives its code
// point; otherwise the longest start of a well-formed sequence there (at
// least one byte) is consumed and nothing is returned, as the Unicode
// Standard recommends for replacement.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t* pos) {
    const auto lead = static_cast<unsigned char>(text[(*pos)++]);
    if (lead < 0x80) return lead;
    size_t length = 0;
    unsigned char low = 0x80;  // range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return std::nullopt;
    }
    char32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k, low = 0x80, high = 0xBF) {
        if (*pos >= text.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(text[*pos]);
        if (next < low || next > high) return std::nullopt;
        code = (code << 6) | (next & 0x3Fu);
        ++*pos;
    }
    return code;
}

void AppendUtf16(char32_t code, Units* out) {
    if (code < 0x10000) {
        *out += static_cast<char16_t>(code);
        return;
    }
    code -= 0x10000;
    *out += static_cast<char16_t>(0xD800 + (code >> 10));
    *out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
}

// ---------------------------------------------------------------- conversions

// A conversion's output, or the error code it fails with.
template <typename Text>
struct Converted {
    Text text;
    DWORD error = ERROR_SUCCESS;
    bool used_default = false;
};

template <typename Text>
Converted<Text> Failure(DWORD error) {
    Converted<Text> result;
    result.error = error;
    return result;
}

// Converts `text` into `out`, one byte per unit, and returns the error code;
// nothing is written when the flags are refused.
DWORD NarrowSingleByteInto(const SingleBytePage& page, DWORD flags, std::u16string_view text,
                           LPCSTR default_char, char* out, bool* used_default) {
    constexpr DWORD kUnapplied = WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_COMPOSITECHECK;
    if ((flags & kUnapplied) != 0) return ERROR_NOT_SUPPORTED;
    if (HasFlagsBeyond(flags, WC_NO_BEST_FIT_CHARS)) return ERROR_INVALID_FLAGS;
    const bool best_fit = (flags & WC_NO_BEST_FIT_CHARS) == 0;
    // Runs of ASCII, the bulk of what the trace converts, go sixteen units
    // at a time in vector registers: each unit's low byte is its byte.
    using UnitVector = uint16_t __attribute__((vector_size(32)));
    using ByteVector = uint8_t __attribute__((vector_size(16)));
    constexpr uint64_t kHighBits = 0xFF80FF80FF80FF80;
    while (!text.empty()) {
        if (text.size() >= 16) {
            uint64_t words[4];
            std::memcpy(words, text.data(), sizeof words);
            if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) == 0) {
                UnitVector units;
                std::memcpy(&units, text.data(), sizeof units);
                const ByteVector bytes = __builtin_convertvector(units, ByteVector);
                std::memcpy(out, &bytes, sizeof bytes);
                out += 16;
                text.remove_prefix(16);
                continue;
            }
        }
        const char16_t unit = text.front();
        text.remove_prefix(1);
        std::optional<char> byte = ToByte(page, unit);
        if (!byte && best_fit) byte = BestFit(unit);
        if (!byte) {
            byte = default_char != nullptr ? *default_char : '?';
            *used_default = true;
        }
        *out++ = *byte;
    }
    return ERROR_SUCCESS;
}

Converted<Bytes> NarrowSingleByte(const SingleBytePage& page, DWORD flags, std::u16string_view text,
                                  LPCSTR default_char) {
    Converted<Bytes> result;
    result.text.resize(text.size());
    result.error = NarrowSingleByteInto(page, flags, text, default_char, result.text.data(),
                                        &result.used_default);
    if (result.error != ERROR_SUCCESS) result.text.clear();
    return result;
}

Converted<Bytes> NarrowUtf8(DWORD flags, std::u16string_view text, LPCSTR default_char,
                            LPBOOL used_default) {
    if (HasFlagsBeyond(flags, WC_ERR_INVALID_CHARS)) return Failure<Bytes>(ERROR_INVALID_FLAGS);
    if (default_char != nullptr || used_default != nullptr)
        return Failure<Bytes>(ERROR_INVALID_PARAMETER);
    if ((flags & WC_ERR_INVALID_CHARS) != 0 && HasLoneSurrogate(text))
        return Failure<Bytes>(ERROR_NO_UNICODE_TRANSLATION);
    Converted<Bytes> result;
    result.text = emu::internal::ToUtf8(text);  // a lone surrogate becomes U+FFFD
    return result;
}

Converted<Units> WidenSingleByte(const SingleBytePage& page, DWORD flags, std::string_view text) {
    // Every byte of these pages is assigned, so MB_ERR_INVALID_CHARS finds nothing,
    // and none of their characters has a decomposed form for MB_PRECOMPOSED.
    if ((flags & (MB_COMPOSITE | MB_USEGLYPHCHARS)) != 0)
        return Failure<Units>(ERROR_NOT_SUPPORTED);
    if (HasFlagsBeyond(flags, MB_PRECOMPOSED | MB_ERR_INVALID_CHARS))
        return Failure<Units>(ERROR_INVALID_FLAGS);
    Converted<Units> result;
    for (char byte : text) result.text += ToUnit(page, static_cast<unsigned char>(byte));
    return result;
}

Converted<Units> WidenUtf8(DWORD flags, std::string_view text) {
    if (HasFlagsBeyond(flags, MB_ERR_INVALID_CHARS)) return Failure<Units>(ERROR_INVALID_FLAGS);
    Converted<Units> result;
    for (size_t pos = 0; pos < text.size();) {
        const std::optional<char32_t> code = DecodeUtf8(text, &pos);
        if (!code && (flags & MB_ERR_INVALID_CHARS) != 0)
            return Failure<Units>(ERROR_NO_UNICODE_TRANSLATION);
        AppendUtf16(code.value_or(kReplacement), &result.text);
    }
    return result;
}

// Hands a conversion to the caller: its length when the output size is 0,
// otherwise as much as fits, and ERROR_INSUFFICIENT_BUFFER when not all does.
template <typename Text, typename Out>
int Deliver(const Converted<Text>& result, Out* out, int out_size) {
    if (result.error != ERROR_SUCCESS) {
        SetLastError(result.error);
        return 0;
    }
    const auto length = static_cast<int>(result.text.size());
    if (out_size == 0) return length;
    const auto fitting = static_cast<size_t>(out_size < length ? out_size : length);
    result.text.copy(out, fitting);
    if (out_size < length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return length;
}

// The arguments Windows refuses with ERROR_INVALID_PARAMETER whatever the
// code page: no input, a length below -1, a negative output size, or an
// output size without an output.
bool InvalidArguments(const void* in, int in_length, const void* out, int out_size) {
    return in == nullptr || in_length == 0 || in_length < -1 || out_size < 0 ||
           (out == nullptr && out_size != 0) || (out != nullptr && out == in);
}

template <typename Char>
size_t InputLength(const Char* in, int in_length) {
    if (in_length != -1) return static_cast<size_t>(in_length);
    return std::char_traits<Char>::length(in) + 1;  // the NUL is converted too
}

}  // namespace

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar) {
    if (emu::internal::InjectLastError("WideCharToMultiByte")) return 0;
    const SingleBytePage* page = FindPage(CodePage);
    if (InvalidArguments(lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte) ||
        (page == nullptr && CodePage != CP_UTF8)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string_view text(lpWideCharStr, InputLength(lpWideCharStr, cchWideChar));
    if (page != nullptr && static_cast<size_t>(cbMultiByte) >= text.size()) {
        // A single-byte page gives one byte per unit, so the output has room:
        // convert into it without a copy, as Windows does.
        bool used_default = false;
        const DWORD error = NarrowSingleByteInto(*page, dwFlags, text, lpDefaultChar,
                                                 lpMultiByteStr, &used_default);
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return 0;
        }
        if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = used_default ? TRUE : FALSE;
        return static_cast<int>(text.size());
    }
    const Converted<Bytes> result =
        page != nullptr ? NarrowSingleByte(*page, dwFlags, text, lpDefaultChar)
                        : NarrowUtf8(dwFlags, text, lpDefaultChar, lpUsedDefaultChar);
    if (result.error == ERROR_SUCCESS && lpUsedDefaultChar != nullptr)
        *lpUsedDefaultChar = result.used_default ? TRUE : FALSE;
    return Deliver(result, lpMultiByteStr, cbMultiByte);
}

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
    if (emu::internal::InjectLastError("MultiByteToWideChar")) return 0;
    const SingleBytePage* page = FindPage(CodePage);
    if (InvalidArguments(lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar) ||
        (page == nullptr && CodePage != CP_UTF8)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string_view text(lpMultiByteStr, InputLength(lpMultiByteStr, cbMultiByte));
    const Converted<Units> result =
        page != nullptr ? WidenSingleByte(*page, dwFlags, text) : WidenUtf8(dwFlags, text);
    return Deliver(result, lpWideCharStr, cchWideChar);
}
