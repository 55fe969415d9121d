// Locale objects of the emulated C run-time: "C" and Russian.
#include "crt/crt_locale.h"

#include <new>
#include <string_view>

#include "core/cp1251.h"

namespace {

constexpr win32emu_crt_locale kCLocale{'.', 0};
constexpr win32emu_crt_locale kRussianLocale{',', 1251};

// Only A to Z are folded, so a comparison does not depend on the host's own locale.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// Only these whole spellings match, in any case: "Russian_Russia.1251" does, while "russian.1251"
// does not and makes _create_locale return null.
bool IsRussianName(std::string_view name) {
    for (std::string_view known : {"russian", "russian_russia", "russian_russia.1251", "rus", "ru"})
        if (EqualNoCase(name, known)) return true;
    return false;
}

// The locale that `name` stands for, null when the emulation has none of it.
// "C" is case-sensitive, as in msvcrt.
const win32emu_crt_locale* FindLocale(std::string_view name) {
    if (name == "C" || name.empty()) return &kCLocale;
    if (IsRussianName(name)) return &kRussianLocale;
    return nullptr;
}

}  // namespace

_locale_t _create_locale(int category, const char* locale) {
    if (category != LC_ALL || locale == nullptr) return nullptr;
    const win32emu_crt_locale* found = FindLocale(locale);
    if (found == nullptr) return nullptr;
    // Each caller gets a heap copy of its own, because _free_locale deletes what it is given and
    // must not be handed one of the constants. A failed allocation gives null, like an unknown
    // name.
    return new (std::nothrow) win32emu_crt_locale(*found);
}

void _free_locale(_locale_t locale) { delete locale; }

namespace emu::internal {

// The reference is to the caller's own object, so it must not be used after _free_locale.
const win32emu_crt_locale& CrtLocale(_locale_t locale) {
    return locale != nullptr ? *locale : kCLocale;
}

std::optional<char> NarrowChar(const win32emu_crt_locale& locale, WCHAR unit) {
    if (locale.code_page == 1251) {
        const std::optional<unsigned char> byte = cp1251::ToByte(unit);
        if (!byte) return std::nullopt;
        return static_cast<char>(*byte);
    }
    // Without a code page the unit is its own byte: U+00E9 gives 0xE9, while U+0416 has no byte.
    if (unit > 0xFF) return std::nullopt;
    return static_cast<char>(unit);
}

WCHAR WideChar(const win32emu_crt_locale& locale, char byte) {
    // Where char is signed, byte 0xE9 is -23 and would widen to 0xFFE9. Going through unsigned
    // char gives 0x00E9.
    const auto value = static_cast<unsigned char>(byte);
    return locale.code_page == 1251 ? cp1251::ToUnit(value) : WCHAR{value};
}

}  // namespace emu::internal
