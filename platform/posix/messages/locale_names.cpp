// LocaleNameToLCID for the common locale names, with the identifiers that
// Windows (measured on Wine 8.0) gives them.
#include <string_view>

#include "core/internal.h"

namespace {

// A row pairs one whole name with its identifier. Names are views of string literals, so the
// constexpr table needs no allocation.
struct LocaleName {
    std::u16string_view name;
    LCID lcid;
};

// Neutral names stand for their default specific locale.
constexpr LocaleName kLocales[] = {
    {u"ar-SA", 0x0401}, {u"bg-BG", 0x0402}, {u"zh-TW", 0x0404}, {u"cs-CZ", 0x0405},
    {u"da-DK", 0x0406}, {u"de-DE", 0x0407}, {u"el-GR", 0x0408}, {u"en-US", 0x0409},
    {u"fi-FI", 0x040B}, {u"fr-FR", 0x040C}, {u"he-IL", 0x040D}, {u"hu-HU", 0x040E},
    {u"it-IT", 0x0410}, {u"ja-JP", 0x0411}, {u"ko-KR", 0x0412}, {u"nl-NL", 0x0413},
    {u"nb-NO", 0x0414}, {u"pl-PL", 0x0415}, {u"pt-BR", 0x0416}, {u"ro-RO", 0x0418},
    {u"ru-RU", 0x0419}, {u"hr-HR", 0x041A}, {u"sk-SK", 0x041B}, {u"sv-SE", 0x041D},
    {u"th-TH", 0x041E}, {u"tr-TR", 0x041F}, {u"id-ID", 0x0421}, {u"uk-UA", 0x0422},
    {u"be-BY", 0x0423}, {u"et-EE", 0x0425}, {u"lv-LV", 0x0426}, {u"lt-LT", 0x0427},
    {u"vi-VN", 0x042A}, {u"hy-AM", 0x042B}, {u"ka-GE", 0x0437}, {u"hi-IN", 0x0439},
    {u"kk-KZ", 0x043F}, {u"zh-CN", 0x0804}, {u"en-GB", 0x0809}, {u"es-MX", 0x080A},
    {u"de-AT", 0x0C07}, {u"en-AU", 0x0C09}, {u"es-ES", 0x0C0A}, {u"fr-CA", 0x0C0C},
    {u"en-CA", 0x1009}, {u"en-IN", 0x4009}, {u"en", 0x0409},    {u"ru", 0x0419},
};

// Returned for a null name, without a search of the table.
constexpr LCID kUserDefault = 0x0409;

}  // namespace

LCID WINAPI LocaleNameToLCID(LPCWSTR lpName, DWORD dwFlags) {
    // The injected fault is tried first, ahead of the flag check and the special names.
    if (emu::internal::InjectLastError("LocaleNameToLCID", lpName)) return 0;
    if (dwFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (lpName == nullptr) return kUserDefault;
    // An empty name is the invariant locale and not an error, so it must be caught before the
    // search, which would refuse it.
    if (lpName[0] == 0) return LOCALE_INVARIANT;
    // Names must match in full apart from case: "EN-us" gives 0x0409, but "en-ZA" fails even
    // though "en" is listed, as there is no fallback to the language part.
    for (const LocaleName& locale : kLocales)
        if (emu::internal::CompareNoCase(locale.name, lpName) == 0) return locale.lcid;
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}
