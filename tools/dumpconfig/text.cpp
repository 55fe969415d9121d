/*
 * Converts text between UTF-8, the ANSI code page and UTF-16. The conversions through the Windows
 * calls run twice: once without a buffer to learn the length, then into a string of exactly that
 * size. Lengths are passed explicitly, so no terminating NUL is counted.
 */
#include "tools/dumpconfig/text.h"

namespace dumpconfig {

WideString Widen(std::string_view utf8) {
    // The system call fails on a length of 0, so empty text returns before it.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    WideString wide(static_cast<size_t>(units), WCHAR{0});
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), units);
    return wide;
}

std::string Narrow(std::basic_string_view<WCHAR> wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

std::u16string ToU16(std::basic_string_view<WCHAR> wide) {
    return std::u16string(wide.begin(), wide.end());
}

WideString FromU16(std::u16string_view text) { return WideString(text.begin(), text.end()); }

// `text` is assigned only after both calls succeed, so on false it keeps its old content.
bool DecodeAnsi(std::string_view narrow, std::u16string* text) {
    if (narrow.empty()) {
        text->clear();
        return true;
    }
    const int size = static_cast<int>(narrow.size());
    const int units =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), size, nullptr, 0);
    if (units <= 0) return false;
    WideString wide(static_cast<size_t>(units), WCHAR{0});
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), size, wide.data(),
                            units) != units)
        return false;
    *text = ToU16(wide);
    return true;
}

}  // namespace dumpconfig
